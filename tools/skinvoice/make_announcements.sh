#!/usr/bin/env bash
# Speaks the call-failure announcements of the skin library (WAVE 4020-4030) with espeak-ng and
# writes them as 8 kHz 16-bit mono WAV files into res/sounds/. The output is committed, so the
# build does not need espeak-ng; run this again only to change a text.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=res/sounds
mkdir -p "$out"
command -v espeak-ng >/dev/null || { echo "espeak-ng is needed (apt-get install espeak-ng)" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is needed" >&2; exit 1; }
while IFS='|' read -r id text; do
  [[ -z $id || $id == \#* ]] && continue
  tmp=$(mktemp --suffix=.wav)
  espeak-ng -v cmn -s 150 -w "$tmp" "$text"
  # Telephone band and rate; a short silence before and after so that playback starts cleanly.
  sox "$tmp" -r 8000 -c 1 -b 16 "$out/$id.wav" highpass 200 lowpass 3400 pad 0.15 0.25 norm -3
  rm -f "$tmp"
done <<'TEXTS'
# id|text
4020|呼叫失败，请稍后再试
4021|请求错误，请重试
4022|余额不足，请及时充值
4023|账号暂时无法进行语音业务
4024|被叫不可达，请按拨号规则检查号码格式
4025|该业务请求暂不支持
4026|业务故障，请重试或和客服联系
4027|请求超时，请重拨
4028|呼叫已取消
4029|程序正在重新注册，请稍候再试
4030|你无权呼叫此号码
TEXTS
echo "announcements written to $out"

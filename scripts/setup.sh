#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quillo needs.
# Idempotent: when everything is present it prints nothing and exits at once.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  # libraries
  qt6-base-dev qt6-base-dev-tools
  libgloox-dev libcurl4-openssl-dev libcpp-httplib-dev libjsoncpp-dev libtinyxml-dev
  libboost-dev libssl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-tools
  gstreamer1.0-alsa libbcg729-dev libpulse-dev
  gstreamer1.0-libav   # H.263 and MPEG-4 video codecs (loaded only once video is used)
  libvformat-dev   # vCard files of the address-book imports
  # the embedded browser of the sign-up, community and tools pages (its helper process and data;
  # xcb: the page host hands its windows to the program, which asks the X server whose they are)
  qt6-webengine-dev libqt6webenginecore6-bin libxcb1-dev libxcb-res0-dev
  # fonts and display for the UI and its screenshots
  fonts-wqy-microhei fontconfig xvfb xauth trayer
  fonts-noto-color-emoji   # emoji in names, signatures and chats drawn in colour
  qt6-translations-l10n   # Qt's own menus, buttons and dialogs in Chinese (qtbase_zh_CN.qm)
  # the journey tests' desktop: window manager, X input, clipboard, screen grabs, window queries
  openbox xdotool xclip imagemagick x11-utils
  # real peers that the tests start on loopback
  kamailio sip-tester baresip coturn prosody lua-unbound
  go-sendxmpp   # a standard XMPP client sending plain-text chat messages (IM tests)
  pulseaudio pulseaudio-utils alsa-utils sox
  # tools
  python3 procps iproute2 openssl
  # the install test: the desktop entry's and metainfo's validators, the package's shlibdeps, and
  # a look at the installed program's login dialog
  desktop-file-utils appstream dpkg-dev x11-utils
  espeak-ng   # regenerates the spoken call-failure announcements (tools/skinvoice)
  libsofia-sip-ua-dev libosip2-dev valgrind   # SIP codec benchmark peers (bench/sip)
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  SUDO=sudo
else
  SUDO=
fi
echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq -o DPkg::Lock::Timeout=1200
$SUDO apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=1200 "${missing[@]}" >/dev/null
echo "setup: done"

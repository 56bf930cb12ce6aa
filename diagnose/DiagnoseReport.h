// The network diagnosis's report: seven lines (system, version, network, login, service, server,
// verdict) and the texts the steps write into them.
#pragma once

#include <array>
#include <string>

namespace diagnose {

enum Line { kSystem, kVersion, kNetwork, kLogin, kService, kServer, kVerdict, kLineCount };

inline constexpr const char* kPassed = "\t\t\t 完毕 ( 成功 )";
inline constexpr const char* kFailed = "\t\t\t 完毕 ( 失败 )";
inline constexpr const char* kNetworkStep = "检测网络连接......";
inline constexpr const char* kLoginStep = "准备登录数据......";
inline constexpr const char* kServiceStep = "检测服务状态......";
inline constexpr const char* kServerStep = "连接到服务器......";
inline constexpr const char* kNetworkVerdict = "发现网络故障，请检查计算机是否连接到互联网。";
inline constexpr const char* kLoginVerdict = "无法启动登录服务，请于客服联系。";
inline constexpr const char* kServiceVerdict = "程序无法到达服务网络，请联系客服。";
inline constexpr const char* kSuccessVerdict =
    "诊断结果：无异常。程序已为您自动登录。诊断界面将5秒后自动关闭";
inline constexpr const char* kNoAnswerVerdict = "诊断结果：服务器无响应。请联系客服。";

// The verdict of a registration answer: success for 200, no answer for 888, otherwise the
// refusal with its code ("诊断结果：服务器拒绝(403)。请联系客服。").
std::string RegisterVerdict(int code);

// The report as the dialog shows it (lines separated by CR LF, rules of 53 "=").
std::string ReportText(const std::array<std::string, kLineCount>& lines);

// "操作系统：" and the system's own name (from os-release, else the kernel's).
std::string SystemLine();

}  // namespace diagnose

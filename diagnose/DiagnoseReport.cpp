// The diagnosis report's texts.
#include "diagnose/DiagnoseReport.h"

#include <sys/utsname.h>

#include <fstream>

namespace diagnose {

// 200 and 888 have fixed texts; any other code, such as 480, is written into the refusal sentence.
std::string RegisterVerdict(int code) {
    if (code == 200) {
        return kSuccessVerdict;
    }
    if (code == 888) {
        return kNoAnswerVerdict;
    }
    return "诊断结果：服务器拒绝(" + std::to_string(code) + ")。请联系客服。";
}

// The four step lines are always written, so an empty step gives an empty line; the second rule
// and the verdict appear only once a verdict is set.
std::string ReportText(const std::array<std::string, kLineCount>& lines) {
    const std::string rule(53, '=');
    std::string text = lines[kSystem] + "\r\n" + lines[kVersion] + "\r\n" + rule + "\r\n";
    for (Line line : {kNetwork, kLogin, kService, kServer}) {
        text += lines[line] + "\r\n";
    }
    if (!lines[kVerdict].empty()) {
        text += rule + "\r\n" + lines[kVerdict] + "\r\n";
    }
    return text;
}

std::string SystemLine() {
    std::ifstream release("/etc/os-release");
    std::string line;
    while (std::getline(release, line)) {
        // rfind from position 0 is a prefix test: it matches only when the line starts with
        // PRETTY_NAME=.
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME="; one pair of enclosing quotes is then removed, so
            // "Example OS 1" becomes Example OS 1.
            std::string name = line.substr(12);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                name = name.substr(1, name.size() - 2);
            }
            return "操作系统：" + name;
        }
    }
    // Used when no PRETTY_NAME line is found, e.g. the file is absent; if uname fails as well,
    // only the label is returned.
    struct utsname names {};
    if (::uname(&names) == 0) {
        return std::string("操作系统：") + names.sysname + " " + names.release;
    }
    return "操作系统：";
}

}  // namespace diagnose

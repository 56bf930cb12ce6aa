/*
 * Checks the friend dialogs' input. Utf16Length counts UTF-16 units from UTF-8 lead bytes, and
 * each check returns the message to show, or a RemarkCheck for the remark name.
 */
#include "core/im/FriendDialogRules.h"

#include <string_view>

#include "im/session/IMContact.h"

// Only lead bytes are read and continuation bytes are skipped, so "a中😀" gives 1 + 1 + 2 = 4; a
// stray byte from 0x80 to 0xBF counts as one unit.
std::size_t Utf16Length(const std::string& utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 1;
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        units += length == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
        i += length;
    }
    return units;
}

std::string CheckAddContact(const std::string& imNumber, const std::string& requestText) {
    if (imNumber.empty()) {
        return "请输入用户名";
    }
    // Eight characters; besides, nothing that would make the number address someone else
    // (another server, a resource) or no one: those are refused the same way.
    bool usable = Utf16Length(imNumber) == 8;
    for (unsigned char c : imNumber) {
        usable = usable && c > 0x20 && c != 0x7F &&
                 std::string_view("@/\\\"&'<>:").find(static_cast<char>(c)) == std::string_view::npos;
    }
    if (!usable) {
        return "用户名为8位数字";
    }
    if (Utf16Length(requestText) > 20) {
        return "请求消息20字以内";
    }
    return {};
}

std::string CheckNewGroupName(const std::string& name) {
    // The stranger group is tested before emptiness, so its name never reaches the empty check.
    if (name == kStrangerGroup) {
        return "此分组为系统分组，无法创建";
    }
    if (name.empty()) {
        return "请输入分组名称";
    }
    return {};
}

RemarkCheck CheckRemarkName(const std::string& preset, const std::string& text, std::string* message) {
    // Cancel leaves message untouched; Refuse writes it only through a non-null pointer.
    if (text.empty() || text == preset) {
        return RemarkCheck::Cancel;
    }
    if (Utf16Length(text) > 10) {
        if (message) {
            *message = "备注名10字以内";
        }
        return RemarkCheck::Refuse;
    }
    return RemarkCheck::Accept;
}

/*
 * Decides whether a send goes ahead and what the user is told when it does not, picks one
 * contact's messages out of the run's list, and formats message headers and the clock time.
 */
#include "im/chat/ChatRules.h"

#include <ctime>

#include "Common/TextConversion.h"

// The first failing check wins, so empty text with no connection gives NotReady, not Empty. Length
// is counted in GBK bytes by GbkByteLength, and exactly 300 bytes still passes.
SendCheck CheckSend(const SendState& state, const std::string& text) {
    if (!state.ready) {
        return SendCheck::NotReady;
    }
    if (!state.hasContact) {
        return SendCheck::NoContact;
    }
    if (!state.canSend) {
        return SendCheck::TooFast;
    }
    if (text.empty()) {
        return SendCheck::Empty;
    }
    if (GbkByteLength(text) > kMaxMessageGbkBytes) {
        return SendCheck::TooLong;
    }
    return SendCheck::Ok;
}

std::string SendRefusalText(SendCheck check) {
    switch (check) {
        case SendCheck::NotReady:
            return "已离线，消息未能发送，请重新登录后再发送！";
        case SendCheck::NoContact:
            return "请先从社区好友里选择一个聊天对象！";
        case SendCheck::TooFast:
            return "发送消息频率过快哦，休息会吧！";
        case SendCheck::Empty:
            return "发送内容不能为空，请重新输入！";
        case SendCheck::TooLong:
            return "发送内容太多，请分批发送！";
        default:
            // Ok and any value not listed get an empty text.
            return {};
    }
}

int SendRefusalIcon(SendCheck check) {
    // 2 for the two refusals about the connection and the contact, 0 for every other value, Ok
    // included.
    return check == SendCheck::NoContact || check == SendCheck::NotReady ? 2 : 0;
}

std::vector<const IMChatMessage*> CollectMessages(const std::vector<IMChatMessage>& all,
                                                  const std::string& peerId) {
    // The pointers point into all, so they stay valid only while that vector is neither resized
    // nor destroyed.
    std::vector<const IMChatMessage*> shown;
    for (const IMChatMessage& m : all) {
        if (m.peerId == peerId) {
            shown.push_back(&m);
        }
    }
    return shown;
}

std::string MessageHeader(const IMChatMessage& message, const std::string& ownNickname,
                          const std::string& ownId) {
    std::string name;
    // Direction 1 is a sent message and shows the own nickname, or the own id when there is none.
    // A received message with no display name, peer id "123" and time "10:00:00" gives "123
    // 10:00:00".
    if (message.direction == 1) {
        name = ownNickname.empty() ? ownId : ownNickname;
    } else {
        name = message.displayName.empty() ? message.peerId : message.displayName;
    }
    return name + "  " + message.timeText;
}

std::string FormatTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct rather than shared storage. strftime returns 0 when
    // the text does not fit, which also yields an empty string.
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) {
        return {};
    }
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    return std::string(buffer, n);
}

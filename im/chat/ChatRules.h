// The chat window's rules without its widgets: what a send is refused for, in which order, and
// what the user is told; and the record of one message of the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The most a message may hold, in GBK bytes (a Chinese character counts 2).
inline constexpr std::size_t kMaxMessageGbkBytes = 300;
// After each sent message the next one waits this long.
inline constexpr int kSendPacingMs = 1000;
inline constexpr int kSendPacingTimer = 100;

// What the history lays out, however much a peer sends: the newest messages of the chat, each
// body up to a length and with up to a number of faces; what is left out is marked. Appending a
// message costs the same whatever came before it.
inline constexpr std::size_t kShownMessagesPerChat = 100;
inline constexpr int kShownCharsPerMessage = 2000;  // UTF-16 units
inline constexpr std::size_t kShownFacesPerMessage = 32;
// The run keeps the newest messages of all chats together up to this many, and up to this many
// bytes of bodies.
inline constexpr std::size_t kKeptMessages = 2000;
inline constexpr std::size_t kKeptBodyBytes = 16u << 20;

enum class SendCheck {
    Ok,
    NotReady,   // no IM connection: the text stays for when it is back
    NoContact,  // no chat open
    TooFast,    // within the pacing second
    Empty,
    TooLong,
};

struct SendState {
    bool ready = false;
    bool hasContact = false;
    bool canSend = true;
};

// The checks in the order the user meets them.
SendCheck CheckSend(const SendState& state, const std::string& text);
// The balloon text and icon code of a refusal; empty for Ok.
std::string SendRefusalText(SendCheck check);
int SendRefusalIcon(SendCheck check);

struct IMChatMessage {
    std::string body;   // JSON body as sent, or as received (then it may be any text)
    int direction = 0;  // 0 received, 1 sent
    std::string timeText;
    std::string peerId;
    std::string displayName;
};

// The messages of one contact, in arrival order (exact comparison of the IM number).
std::vector<const IMChatMessage*> CollectMessages(const std::vector<IMChatMessage>& all,
                                                  const std::string& peerId);

// The header of a rendered message: "name  time".
std::string MessageHeader(const IMChatMessage& message, const std::string& ownNickname,
                          const std::string& ownId);

// Local time as "%H:%M:%S"; empty when the clock cannot be read.
std::string FormatTimeStamp();

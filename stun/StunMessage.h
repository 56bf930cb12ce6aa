// RFC 3489 STUN messages: the Binding Request we send and the Binding Responses we read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// An IPv4 address and port, both in host byte order.
struct StunAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const StunAddress&) const = default;
};

using StunTransactionId = std::array<uint8_t, 16>;

enum StunMessageType : uint16_t {
    kStunBindingRequest = 0x0001,
    kStunBindingResponse = 0x0101,
    kStunBindingErrorResponse = 0x0111,
};

// CHANGE-REQUEST flags (RFC 3489 section 11.2.4).
inline constexpr uint32_t kStunChangeIp = 4;
inline constexpr uint32_t kStunChangePort = 2;

// The magic cookie of RFC 5389: the key of XOR-MAPPED-ADDRESS.
inline constexpr uint32_t kStunMagicCookie = 0x2112A442;

// What we keep of a decoded message; attributes we do not use are skipped.
struct StunMessage {
    uint16_t type = 0;
    StunTransactionId id{};
    std::optional<StunAddress> mapped;     // MAPPED-ADDRESS
    std::optional<StunAddress> xorMapped;  // XOR-MAPPED-ADDRESS (RFC 5389 servers)
    std::optional<StunAddress> source;     // SOURCE-ADDRESS
    std::optional<StunAddress> changed;    // CHANGED-ADDRESS
    std::optional<uint32_t> changeFlags;   // CHANGE-REQUEST
    std::optional<int> errorCode;          // ERROR-CODE: class * 100 + number

    // The address the server saw us at: XOR-MAPPED-ADDRESS when given (a NAT that rewrites
    // addresses inside packets cannot touch it), else MAPPED-ADDRESS.
    std::optional<StunAddress> MappedAddress() const { return xorMapped ? xorMapped : mapped; }
};

// A Binding Request with a CHANGE-REQUEST attribute carrying `changeFlags` (28 bytes), or
// without any attribute (20 bytes) for a server that does not know CHANGE-REQUEST.
std::vector<uint8_t> EncodeStunBindingRequest(const StunTransactionId& id, uint32_t changeFlags,
                                              bool withChangeRequest = true);

// A Binding Response as a server sends it (used by our scripted test servers).
std::vector<uint8_t> EncodeStunBindingResponse(const StunTransactionId& id, const StunAddress& mapped,
                                               const StunAddress& source, const StunAddress& changed);

// Decodes a datagram; nullopt when it is not a well-formed STUN message (short, bad lengths,
// or an address attribute of the wrong size). An IPv6 address attribute is skipped. RFC 5389
// messages (magic cookie, padded attributes, XOR-MAPPED-ADDRESS, ERROR-CODE) decode as well.
std::optional<StunMessage> DecodeStunMessage(const uint8_t* data, size_t size);

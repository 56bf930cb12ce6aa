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

// What we keep of a decoded message; attributes we do not use are skipped.
struct StunMessage {
    uint16_t type = 0;
    StunTransactionId id{};
    std::optional<StunAddress> mapped;    // MAPPED-ADDRESS
    std::optional<StunAddress> source;    // SOURCE-ADDRESS
    std::optional<StunAddress> changed;   // CHANGED-ADDRESS
    std::optional<uint32_t> changeFlags;  // CHANGE-REQUEST
};

// A Binding Request with a CHANGE-REQUEST attribute carrying `changeFlags` (28 bytes).
std::vector<uint8_t> EncodeStunBindingRequest(const StunTransactionId& id, uint32_t changeFlags);

// A Binding Response as a server sends it (used by our scripted test servers).
std::vector<uint8_t> EncodeStunBindingResponse(const StunTransactionId& id, const StunAddress& mapped,
                                               const StunAddress& source, const StunAddress& changed);

// Decodes a datagram; nullopt when it is not a well-formed STUN message (short, bad lengths,
// or an address attribute of the wrong size). An IPv6 address attribute is skipped.
std::optional<StunMessage> DecodeStunMessage(const uint8_t* data, size_t size);

// RFC 3489 STUN message encoding and decoding.
#include "stun/StunMessage.h"

#include <algorithm>

namespace {

// Attribute type numbers. Only these are decoded, and any other type is skipped.
constexpr uint16_t kAttrMappedAddress = 0x0001;
constexpr uint16_t kAttrChangeRequest = 0x0003;
constexpr uint16_t kAttrSourceAddress = 0x0004;
constexpr uint16_t kAttrChangedAddress = 0x0005;
constexpr uint16_t kAttrErrorCode = 0x0009;
constexpr uint16_t kAttrXorMappedAddress = 0x0020;
// The number drafts of RFC 5389 gave it; some servers still send it.
constexpr uint16_t kAttrXorMappedAddressDraft = 0x8020;
// The type (2 bytes), the length (2 bytes) and the 16-byte transaction ID.
constexpr size_t kHeaderSize = 20;

// STUN fields are big-endian, so the high byte goes first.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v >> 16));
    Put16(out, static_cast<uint16_t>(v));
}

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Get32(const uint8_t* p) {
    return (uint32_t{Get16(p)} << 16) | Get16(p + 2);
}

std::vector<uint8_t> Header(uint16_t type, const StunTransactionId& id) {
    std::vector<uint8_t> out;
    Put16(out, type);
    Put16(out, 0);  // length, patched at the end
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

// Must run after the last attribute. The length excludes the header: a 28-byte request gets a
// length of 8.
void PatchLength(std::vector<uint8_t>& out) {
    const auto length = static_cast<uint16_t>(out.size() - kHeaderSize);
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
}

// Writes 12 bytes: the type, a length of 8, a reserved zero, family 1, the port and the address,
// all big-endian.
void PutAddress(std::vector<uint8_t>& out, uint16_t type, const StunAddress& a) {
    Put16(out, type);
    Put16(out, 8);
    out.push_back(0);
    out.push_back(1);  // IPv4
    Put16(out, a.port);
    Put32(out, a.ip);
}

// False for a malformed address attribute; true (and nothing set) for an IPv6 one.
bool ReadAddress(const uint8_t* p, size_t length, std::optional<StunAddress>& into) {
    // The first four bytes are the reserved byte, the family and the port.
    if (length < 4) {
        return false;
    }
    // A family other than 1 (IPv4) is accepted but leaves `into` unchanged.
    if (p[1] != 1) {
        return true;
    }
    if (length != 8) {
        return false;
    }
    into = StunAddress{Get32(p + 4), Get16(p + 2)};
    return true;
}

bool ReadXorAddress(const uint8_t* p, size_t length, std::optional<StunAddress>& into) {
    std::optional<StunAddress> plain;
    if (!ReadAddress(p, length, plain)) {
        return false;
    }
    if (plain) {
        // The address is XORed with the whole cookie, and the port with its upper 16 bits, 0x2112.
        into = StunAddress{plain->ip ^ kStunMagicCookie,
                           static_cast<uint16_t>(plain->port ^ (kStunMagicCookie >> 16))};
    }
    return true;
}

// ERROR-CODE: two reserved bytes, the class (hundreds), the number, then a reason phrase.
bool ReadErrorCode(const uint8_t* p, size_t length, std::optional<int>& into) {
    if (length < 4) {
        return false;
    }
    // The class is the low 3 bits of byte 2. Bytes 0x04 and 0x01 give 401. The reason phrase is
    // not read.
    into = (p[2] & 0x07) * 100 + p[3];
    return true;
}

}  // namespace

// With kStunChangeIp | kStunChangePort the flags value is 6. The attribute adds 8 bytes, which
// makes 28 in all.
std::vector<uint8_t> EncodeStunBindingRequest(const StunTransactionId& id, uint32_t changeFlags,
                                              bool withChangeRequest) {
    auto out = Header(kStunBindingRequest, id);
    if (withChangeRequest) {
        Put16(out, kAttrChangeRequest);
        Put16(out, 4);
        Put32(out, changeFlags);
    }
    PatchLength(out);
    return out;
}

std::vector<uint8_t> EncodeStunBindingResponse(const StunTransactionId& id, const StunAddress& mapped,
                                               const StunAddress& source, const StunAddress& changed) {
    auto out = Header(kStunBindingResponse, id);
    PutAddress(out, kAttrMappedAddress, mapped);
    PutAddress(out, kAttrSourceAddress, source);
    PutAddress(out, kAttrChangedAddress, changed);
    PatchLength(out);
    return out;
}

std::optional<StunMessage> DecodeStunMessage(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kHeaderSize) {
        return std::nullopt;
    }
    StunMessage msg;
    msg.type = Get16(data);
    // The two top bits of a STUN type are always zero. An RTP version-2 packet starts with 0x80 or
    // more, so it is rejected here.
    if ((msg.type & 0xC000) != 0) {
        return std::nullopt;  // not STUN (RTP or "FakeData" arriving on the same port)
    }
    const size_t length = Get16(data + 2);
    // A declared length beyond the datagram is refused. Bytes past the declared length are
    // ignored.
    if (kHeaderSize + length > size) {
        return std::nullopt;
    }
    std::copy(data + 4, data + kHeaderSize, msg.id.begin());
    size_t pos = kHeaderSize;
    const size_t end = kHeaderSize + length;
    while (pos < end) {
        // Every attribute needs a full 4-byte type-and-length header inside the message.
        if (end - pos < 4) {
            return std::nullopt;
        }
        const uint16_t type = Get16(data + pos);
        const size_t attrLength = Get16(data + pos + 2);
        pos += 4;
        // The value must fit before `end`. Otherwise the whole message is refused.
        if (attrLength > end - pos) {
            return std::nullopt;
        }
        const uint8_t* value = data + pos;
        bool ok = true;
        switch (type) {
            case kAttrMappedAddress:
                ok = ReadAddress(value, attrLength, msg.mapped);
                break;
            case kAttrSourceAddress:
                ok = ReadAddress(value, attrLength, msg.source);
                break;
            case kAttrChangedAddress:
                ok = ReadAddress(value, attrLength, msg.changed);
                break;
            case kAttrXorMappedAddress:
            case kAttrXorMappedAddressDraft:
                ok = ReadXorAddress(value, attrLength, msg.xorMapped);
                break;
            case kAttrErrorCode:
                ok = ReadErrorCode(value, attrLength, msg.errorCode);
                break;
            case kAttrChangeRequest:
                if (attrLength != 4) {
                    ok = false;
                } else {
                    msg.changeFlags = Get32(value);
                }
                break;
            // Unknown attributes are skipped whatever their type number.
            default:
                break;
        }
        // One malformed known attribute makes the whole message fail.
        if (!ok) {
            return std::nullopt;
        }
        // RFC 5389 servers pad attributes to 4 bytes; RFC 3489 ones never need it.
        const size_t padded = (attrLength + 3) & ~size_t{3};
        // The padding is clamped to `end`, so a final attribute without padding still ends the
        // loop. For example, a length of 5 advances by 8 where room allows.
        pos += std::min(padded, end - pos);
    }
    // A repeated attribute overwrites the earlier value, except an IPv6 address, which leaves it
    // as it was.
    return msg;
}

// What the user agent needs from CSipMessage that the codec does not give: each function closes
// one such gap and says which, so that it can move into the codec and be dropped here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sip/message/CSipMessage.h"
#include "sip/message/SContact.h"

namespace SipMessageAdapter {

// The body text of a decoded datagram: the Content-Length bytes after the empty line (the rest
// of the datagram without Content-Length). The codec keeps an SDP body only as parsed media
// descriptions; the media side takes SDP text.
std::string_view BodyText(std::string_view datagram, const CSipMessage& decoded);

// Gives an outgoing message an already built body and its Content-Type. The codec's SDP holder
// encodes media descriptions only, and our SDP comes from the media side as text; the text goes
// into the second text holder, which the encoder writes as it is.
void SetBodyText(CSipMessage& m, std::string_view contentType, std::string_view body);

// True when a comma-separated list of option tags (Require, Supported) holds `tag`, ignoring case.
bool ListsOption(std::string_view list, std::string_view tag);

// The URIs of every Contact of a received datagram, in the order they are listed (a line may
// list several, separated by commas; folded lines are joined); an entry that holds no SIP URI is
// left out. A 3xx names its targets so. The codec keeps the last Contact line only, and files one
// that carries ";expires=" as the Expires value: the datagram is read instead.
std::vector<std::string> ContactUris(std::string_view datagram);

// One Contact of a received datagram: its URI and the value of its expires parameter, if any.
struct ContactBinding {
    std::string uri;
    std::optional<int> expires;
};
// Every Contact of a received datagram as ContactUris lists them, with its expires. A registrar's
// 2xx lists every binding of the account, ours among them, each with its own expiry; the codec
// files the first expires it meets as the message's Expires, whoever's it is.
std::vector<ContactBinding> ContactBindings(std::string_view datagram);

// The value of the datagram's own Expires header (not a Contact's expires parameter), if it has
// one that reads as a number.
std::optional<int> ExpiresHeader(std::string_view datagram);

}  // namespace SipMessageAdapter

// A message as the scripted server of the tests sees it: decoded by the codec, with the fields
// the tests look at as plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SeenMessage {
    struct Party {
        std::string value;  // the header value as sent
        std::string tag;
    };

    bool decoded = false;
    bool isResponse = false;
    int status = 0;
    std::string method;  // requests: the method word
    std::string requestUri;
    std::string callId;
    int cseq = 0;
    std::string cseqMethod;
    Party from, to;
    std::vector<std::string> vias;  // values, top first
    std::string topViaBranch;
    std::vector<std::string> recordRoutes;  // route entries
    std::optional<int> expires;
    std::string body;
    bool hasSdp = false;

    bool HasSdp() const { return hasSdp; }
    // The codec's view of `text`; `decoded` tells whether it accepted it.
    static SeenMessage Decode(const std::string& text);
};

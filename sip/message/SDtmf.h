// The application/dtmf-relay body: Signal, Volumn and Duration lines.
#pragma once

#include <string_view>

#include "sip/message/SSipMessage.h"

class SDtmf : public SSipMessage {
public:
    void Reset() {
        signal = -1;
        volume = 0;
        duration = 0;
    }
    // Lines (CR LF or LF) beginning "Signal", "Volumn" or "Duration" (six characters compared,
    // ignoring case), each "name=value". A signal is a digit 0-9, or * (10), # (11), A-D (12-15)
    // as in RFC 4733. -1 when no Signal line holds a valid signal.
    int Decode(std::string_view body);
    // "Signal=" signal CR LF "Duration=" duration CR LF.
    int Encode(char* buffer, int size) override;

    int signal = -1;
    int volume = 0;
    int duration = 0;
};

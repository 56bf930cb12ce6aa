// The two peer parsers of the SIP codec benchmark, each in its own file: sofia-sip's SDP header
// and oSIP's SDP header declare the same type names and cannot meet in one translation unit.
#pragma once

#include <string>

// decode: message and SDP body parsed; decodeAll: the same for the peers (every header is
// parsed eagerly); roundTrip: parsed, then headers and SDP printed from their fields.
enum class Mode { decode, decodeAll, roundTrip };

// Each Run aborts on a message the parser refuses and returns a value that depends on the work.
class SofiaCodec {
public:
    long Run(Mode mode, const std::string& text);
};

class OsipCodec {
public:
    OsipCodec();
    long Run(Mode mode, const std::string& text);
};

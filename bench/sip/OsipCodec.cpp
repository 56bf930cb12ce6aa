// oSIP's message parser and SDP parser/printer for the SIP codec benchmark.
#include <osipparser2/osip_parser.h>
#include <osipparser2/sdp_message.h>

#include <cstdlib>
#include <cstring>

#include "bench/sip/PeerCodecs.h"

// Sets up oSIP's parser before any Run parses a message.
OsipCodec::OsipCodec() {
    parser_init();
}

// The result adds the CSeq number, the first media port and, in roundTrip, the lengths of the
// printed SDP and message. For example, CSeq 1 with port 49170 gives 49171 in decode.
long OsipCodec::Run(Mode mode, const std::string& text) {
    osip_message_t* sip = nullptr;
    osip_message_init(&sip);
    if (osip_message_parse(sip, text.data(), text.size()) != 0) {
        std::abort();
    }
    // A message without CSeq counts as zero.
    long r = sip->cseq != nullptr ? std::atol(sip->cseq->number) : 0;
    osip_body_t* body = nullptr;
    // The SDP is parsed only when there is a body whose content subtype is "sdp", in any case.
    if (osip_message_get_body(sip, 0, &body) >= 0 && body != nullptr && sip->content_type != nullptr &&
        sip->content_type->subtype != nullptr && osip_strcasecmp(sip->content_type->subtype, "sdp") == 0) {
        sdp_message_t* sdp = nullptr;
        sdp_message_init(&sdp);
        if (sdp_message_parse(sdp, body->body) != 0) {
            std::abort();
        }
        r += std::atol(sdp_message_m_port_get(sdp, 0));
        if (mode == Mode::roundTrip) {
            char* str = nullptr;
            if (sdp_message_to_str(sdp, &str) != 0) {
                std::abort();
            }
            r += static_cast<long>(std::strlen(str));
            osip_free(str);
        }
        sdp_message_free(sdp);
    }
    if (mode == Mode::roundTrip) {
        // Marks the message as changed, so printing rebuilds it from the parsed fields.
        osip_message_force_update(sip);
        char* dest = nullptr;
        size_t length = 0;
        if (osip_message_to_str(sip, &dest, &length) != 0) {
            std::abort();
        }
        osip_free(dest);
        r += static_cast<long>(length);
    }
    osip_message_free(sip);
    return r;
}

// sofia-sip's message parser and SDP parser/printer for the SIP codec benchmark.
#include <sofia-sip/msg.h>
#include <sofia-sip/sdp.h>
#include <sofia-sip/sip.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/su_alloc.h>
#include <sofia-sip/su_string.h>

#include <cstdlib>

#include "bench/sip/PeerCodecs.h"

// Parses one message with sofia-sip's default SIP class and an application/sdp body with its SDP
// parser; in roundTrip it also prints the SDP and the whole message. The result adds the CSeq
// number, the first media line's port and, in roundTrip, the printed sizes, so each step feeds the
// returned value.
long SofiaCodec::Run(Mode mode, const std::string& text) {
    msg_t* msg = msg_make(sip_default_mclass(), 0, text.data(), static_cast<isize_t>(text.size()));
    sip_t* sip = sip_object(msg);
    // Any parse failure aborts the run instead of timing a partly parsed message.
    if (msg == nullptr || sip == nullptr || sip->sip_cseq == nullptr || sip->sip_error != nullptr) {
        std::abort();
    }
    long r = static_cast<long>(sip->sip_cseq->cs_seq);
    su_home_t* home = msg_home(msg);
    // Only a body whose content type matches application/sdp, ignoring case, is handed to
    // sdp_parse.
    if (sip->sip_payload != nullptr && sip->sip_content_type != nullptr &&
        su_casematch(sip->sip_content_type->c_type, "application/sdp")) {
        sdp_parser_t* parser =
            sdp_parse(home, sip->sip_payload->pl_data, static_cast<issize_t>(sip->sip_payload->pl_len), 0);
        sdp_session_t* session = sdp_session(parser);
        if (session == nullptr || session->sdp_media == nullptr) {
            std::abort();
        }
        r += session->sdp_media->m_port;
        if (mode == Mode::roundTrip) {
            sdp_printer_t* printer = sdp_print(home, session, nullptr, 0, 0);
            if (sdp_message(printer) == nullptr) {
                std::abort();
            }
            r += static_cast<long>(sdp_message_size(printer));
            sdp_printer_free(printer);
        }
        sdp_parser_free(parser);
    }
    if (mode == Mode::roundTrip) {
        size_t size = 0;
        // The whole message is printed from its parsed headers; only its length is kept.
        if (msg_as_string(home, msg, nullptr, 0, &size) == nullptr) {
            std::abort();
        }
        r += static_cast<long>(size);
    }
    // Destroying the message also releases its home, which the SDP parse and print were allocated
    // from.
    msg_destroy(msg);
    return r;
}

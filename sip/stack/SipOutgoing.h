// An outgoing SIP message, written in the operator's header order: start line, From, To, CSeq,
// Call-ID, Via, then Contact, Max-Forwards, Expires, Allow, Authorization, WWW-Authenticate,
// Proxy-Authenticate, Proxy-Authorization, User-Agent, Supported, Require, Record-Route, Route,
// RSeq, RAck, Content-Length and Content-Type, then the body.
#pragma once

#include <string>
#include <vector>

struct SipOutgoing {
    std::string startLine;  // without CR LF
    std::string from, to;   // header values
    int cseq = 0;
    std::string cseqMethod;
    std::string callId;
    std::vector<std::string> vias;  // values, top first
    std::string contact;
    int maxForwards = -1;  // -1: none
    int expires = -1;
    std::string allow;
    std::string authorization;
    std::string proxyAuthorization;
    std::string userAgent;
    std::string supported;
    std::string require;
    std::vector<std::string> recordRoutes;
    std::vector<std::string> routes;
    int rseq = -1;
    std::string rack;
    std::string contentType;
    std::string body;

    // The message text; empty when it would not fit the datagram limit.
    std::string Encode() const;
};

// The operator's reason phrase for a status code ("SIP Error" for codes it does not list).
const char* SipStackReasonPhrase(int status);

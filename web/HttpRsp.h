// One web reply as the receivers see it: the operation, the answer text (UTF-8), the error text
// set by parsing and the success flag. Subclasses add what their parse reads out of the body.
#pragma once

#include <cstdint>
#include <string>

#include "web/HttpReqType.h"
#include "web/WebAnswer.h"

class HttpRsp {
public:
    HttpRsp(HttpReqType t, std::string b, bool success) : type(t), body(std::move(b)), ok(success) {}
    virtual ~HttpRsp() = default;
    HttpRsp(const HttpRsp&) = delete;
    HttpRsp& operator=(const HttpRsp&) = delete;

    // Reads the body into the subclass's members; the base reads nothing. Never throws.
    virtual void Parse() {}

    HttpReqType type;
    std::string body;
    std::string errorText;
    bool ok;
    // The queued request this reply answers (its HttpReq::id), and whether an answer came at all:
    // a reply without one (ok false) may still have been carried out by the back end.
    std::uint64_t requestId = 0;
    WebAnswer answer = WebAnswer::kAnswered;
};

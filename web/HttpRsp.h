// One web reply as the receivers see it: the operation, the answer text (UTF-8), the error text
// set by parsing and the success flag. Subclasses add what their parse reads out of the body.
#pragma once

#include <string>

#include "web/HttpReqType.h"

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
};

// One queued web request: its operation, the complete URL and the body (empty for the text
// protocol, whose body is the URL text itself). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "web/HttpReqType.h"

class HttpReq {
public:
    HttpReq() = default;
    HttpReq(HttpReqType t, std::string u) : type(t), url(std::move(u)) {}
    virtual ~HttpReq() = default;

    HttpReqType type = HTTP_REQ_NONE;
    std::string url;
    std::string postData;
    // Given by the web client when queued (1, 2, ...); its reply carries it as requestId.
    std::uint64_t id = 0;
};

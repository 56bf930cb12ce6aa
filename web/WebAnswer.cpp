// How a web exchange ended.
#include "web/WebAnswer.h"

#include <json/json.h>

#include "web/HTTP.h"
#include "web/JsonRead.h"

namespace {

constexpr int kProxyAuthenticationRequired = 407;

bool IsProtocolBody(const std::string& body, bool json) {
    if (!json) {
        return body.rfind("=-=-=-=-=-", 0) == 0;
    }
    Json::Value root;
    return WEB_INTERFACE::ParseJson(body, root) && root.isObject() && root.isMember("ret");
}

}  // namespace

WebAnswer AnswerFor(int httpError, bool mayHaveArrived) {
    if (httpError == Utility::HTTP_OK) {
        return WebAnswer::kAnswered;
    }
    // A refused or failed connection, an unknown host or a URL that was never usable: nothing
    // reached the back end. Everything after a connection (a time-out, a reset, a cut or
    // oversized answer) leaves the result open.
    return mayHaveArrived ? WebAnswer::kNoAnswer : WebAnswer::kNotDelivered;
}

WebAnswer AnswerForStatus(int status, const std::string& body, bool json) {
    if ((status >= 200 && status <= 299) || IsProtocolBody(body, json)) {
        return WebAnswer::kAnswered;
    }
    return status == kProxyAuthenticationRequired ? WebAnswer::kNotDelivered : WebAnswer::kNoAnswer;
}

WebResult WebResultOf(bool ok, WebAnswer answer) {
    switch (answer) {
        case WebAnswer::kNotDelivered:
            return WebResult::kNotSent;
        case WebAnswer::kNoAnswer:
            return WebResult::kUnknown;
        case WebAnswer::kAnswered:
            break;
    }
    return ok ? WebResult::kDone : WebResult::kRefused;
}

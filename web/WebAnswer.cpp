// How a web exchange ended.
#include "web/WebAnswer.h"

#include "web/HTTP.h"

WebAnswer AnswerFor(int httpError, bool mayHaveArrived) {
    if (httpError == Utility::HTTP_OK) {
        return WebAnswer::kAnswered;
    }
    // A refused or failed connection, an unknown host or a URL that was never usable: nothing
    // reached the back end. Everything after a connection (a time-out, a reset, a cut or
    // oversized answer) leaves the result open.
    return mayHaveArrived ? WebAnswer::kNoAnswer : WebAnswer::kNotDelivered;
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

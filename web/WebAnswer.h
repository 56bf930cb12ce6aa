// How a request to the web back end ended, as far as the client can know. Callers tell the user
// apart "refused" (an answer that says no), "not sent" (the back end was never reached, so the
// request was surely not carried out) and "no answer" (sent, but no whole answer came: the back
// end may or may not have carried it out).
#pragma once

#include <string>

enum class WebAnswer {
    kAnswered,      // the back end's whole answer arrived (it may still refuse)
    kNotDelivered,  // no connection was made: the request never reached the back end
    kNoAnswer,      // sent (or perhaps sent), then a time-out or a lost connection: result unknown
};

// What the user is told of a request: done, refused by the back end, not sent (the back end could
// not be reached: nothing happened), or unknown (no answer: it may have been carried out).
enum class WebResult { kDone, kRefused, kNotSent, kUnknown };
// `ok`: the back end's answer said yes (read only when an answer came).
WebResult WebResultOf(bool ok, WebAnswer answer);

// The answer for an exchange's error number (0: answered) and whether its request may have
// reached the back end (a connection was made).
WebAnswer AnswerFor(int httpError, bool mayHaveArrived);

// Whether a whole HTTP answer is the back end's own. The back end answers both protocols with
// 200; an answer of another status counts only when its body is in the protocol's own form (a
// text reply beginning with the status marker "=-=-=-=-=-", a JSON object with "ret"). Anything
// else (a 502, 503 or 504 page of a proxy or gateway between the program and the back end, or
// any other status with a body of its own) is no answer: the gateway may have passed the request
// on before it failed, so its result is unknown. Only 407 says for certain that the proxy kept
// the request (it wants credentials before it forwards anything): not delivered.
WebAnswer AnswerForStatus(int status, const std::string& body, bool json);

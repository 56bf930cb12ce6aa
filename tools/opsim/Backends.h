// The two protocols of the simulated back end, as functions of its state.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/opsim/SimState.h"

namespace opsim {

struct BackendReply {
    std::string op;  // the operation recognised (names in README: "login", "balance", "json:1:2", ...)
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

// A text-protocol request: the fields of the body's query. `self` is "host:port" of the listener
// the request came to (the service host and download base point back at it).
BackendReply HandleText(SimState& state, const std::vector<std::pair<std::string, std::string>>& fields,
                        const std::string& self);

// A JSON-protocol request body.
BackendReply HandleJson(SimState& state, const std::string& body, const std::string& self);

// A GET of a non-protocol resource (catalog, release files, advert pictures, browser pages).
// `path` is already percent-decoded.
BackendReply HandleGet(SimState& state, const std::string& path, const std::string& self);

// The web site's pages shown inside the program (sign-up, community, tools, channels); nullopt for
// any other path. `target` is the request line's path and query as sent (undecoded), `body` a
// form's urlencoded fields. A successful sign-up adds the account to the state.
std::optional<BackendReply> HandleSitePage(SimState& state, const std::string& method,
                                           const std::string& path, const std::string& target,
                                           const std::string& body);

}  // namespace opsim

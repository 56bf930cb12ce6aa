// How much of a web back-end reply is read, and how deep its JSON may nest. An answer beyond its
// bound fails as ERROR_HTTP_ANSWER_TOO_LARGE before anything parses it (a log line, and the
// caller's usual "no answer" handling).
#pragma once

#include <cstddef>

namespace WEB_INTERFACE {

// Text protocol: one line of a few fields (login, balance, SMS, card types, version query).
inline constexpr std::size_t kMaxTextReplyBytes = 64u << 10;
// JSON protocol: the longest replies are the friend and contact lists of an account.
inline constexpr std::size_t kMaxJsonReplyBytes = 4u << 20;
// The deepest JSON reply is the contacts JSON, four levels; jsoncpp recurses once per level.
inline constexpr unsigned kJsonStackLimit = 32;

}  // namespace WEB_INTERFACE

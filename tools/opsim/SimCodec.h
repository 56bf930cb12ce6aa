// The simulator's side of the text protocol's encodings: it decodes what the client encodes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace opsim {

// The query of a text request's body (everything after the first '?'), split at '&' and each
// pair at its first '='; nothing is percent-decoded.
std::vector<std::pair<std::string, std::string>> SplitQuery(std::string_view url);
std::optional<std::string> FindKey(const std::vector<std::pair<std::string, std::string>>& fields,
                                   std::string_view key);

// The hex form of "p" and "acc" back to UTF-8 text (the bytes are GBK); nullopt when malformed.
std::optional<std::string> HexDecode(std::string_view hex);
// The "%u4e2d" / "%20" form of "c2" back to UTF-8.
std::optional<std::string> UnescapeText(std::string_view text);
// Ordinary %XX decoding; nullopt for a broken escape.
std::optional<std::string> PercentDecode(std::string_view text);

// Splits at every `separator`.
std::vector<std::string> Split(std::string_view text, char separator);

// ASCII letters in lower case, every other byte as it is.
std::string LowerAscii(std::string text);
// & < > and " as entities: text for HTML pages and XML attribute values alike.
std::string EscapeMarkup(const std::string& text);

// Amounts are kept in cents and shown as "12.50".
std::string FormatCents(long long cents);

}  // namespace opsim

// Reading the sign-up result page.
#include "webpages/SignUpResult.h"

namespace {

constexpr std::string_view kValue = "value=";

}  // namespace

bool IsSignUpSuccess(const std::string& bodyHtml) {
    // A plain substring search: the marker counts anywhere in the body.
    return bodyHtml.find("result=success") != std::string::npos;
}

std::optional<std::string> SignUpAccount(const std::string& resultPage) {
    const std::size_t first = resultPage.find(kValue);
    if (first == std::string::npos) {
        return std::nullopt;
    }
    // For "value=1 x value=c7> end", "value=1" is skipped up to its blank, and the second match
    // gives "c7>", trimmed to "c7".
    const std::size_t firstEnd = resultPage.find(' ', first + kValue.size());
    if (firstEnd == std::string::npos) {
        return std::nullopt;
    }
    // Searching from the first blank keeps the second match after the first value's text.
    const std::size_t second = resultPage.find(kValue, firstEnd);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = second + kValue.size();
    const std::size_t end = resultPage.find(' ', start);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    std::string account = resultPage.substr(start, end - start);
    // Only one trailing '>' goes; the account is empty when a blank follows the second "value="
    // directly.
    if (!account.empty() && account.back() == '>') {
        account.pop_back();
    }
    return account;
}

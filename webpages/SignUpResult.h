// What the login dialog takes from the sign-up page that reported success.
#pragma once

#include <optional>
#include <string>

// True when the page's body says the sign-up succeeded ("result=success").
bool IsSignUpSuccess(const std::string& bodyHtml);

// The new account's text on the result page: the first "value=" up to the next blank is skipped;
// the text after the next "value=" up to the following blank, with a trailing ">" removed, is the
// account. nullopt when either "value=" or either blank is missing.
std::optional<std::string> SignUpAccount(const std::string& resultPage);

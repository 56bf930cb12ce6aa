// Which e-mail addresses the mail hot-spot hands to the mail program.
#pragma once

#include <string>

// True for a plain name@domain: one "@" with text on both sides, and no "?", "&", "%", blank or
// control character (anything that would add headers or parameters to a mailto URL).
bool IsPlainMailAddress(const std::string& address);

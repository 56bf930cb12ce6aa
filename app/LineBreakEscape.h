// Escaping of line breaks so that any text fits on one line of the settings file.
#pragma once

#include <string>

// Replaces every occurrence of `what`, searching again from the start after each replacement.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with);
// CR becomes "%@**" and LF "%@*!" (carriage returns first).
void EscapeLineBreaks(std::string& out, const std::string& in);
// "%@**" becomes CR, then "%@*!" LF.
void UnescapeLineBreaks(std::string& out, const std::string& in);

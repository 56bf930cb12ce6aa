// Line-break escapes of stored credentials.
#include "app/LineBreakEscape.h"

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // A `with` containing `what` would be found again by the next search, which starts over at the
    // beginning.
    if (what.empty() || with.find(what) != std::string::npos) {
        return;  // would never end
    }
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what)) {
        text.replace(pos, what.size(), with);
    }
}

void EscapeLineBreaks(std::string& out, const std::string& in) {
    out = in;
    // Example: "a\r\nb" becomes "a%@**%@*!b".
    ReplaceAll(out, "\r", "%@**");
    ReplaceAll(out, "\n", "%@*!");
}

void UnescapeLineBreaks(std::string& out, const std::string& in) {
    out = in;
    ReplaceAll(out, "%@**", "\r");
    ReplaceAll(out, "%@*!", "\n");
}

// The non-recursive pre-scan of an XML text.
#include "Common/XmlBounds.h"

#include "Common/TextConversion.h"

#include <cctype>

namespace {

// Compares case-insensitively from `at`; it is false when fewer bytes remain than the prefix has,
// e.g. a text ending in "<!doc" never matches "<!DOCTYPE".
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// From `at` (just inside "<?" or "<!"), the position after the closing ">"; npos when the
// construct is cut off or holds a quoted "<" or ">" (TinyXML honours quotes there only after some
// names, so such a text could end elsewhere for it than for us).
std::size_t SkipDeclaration(std::string_view text, std::size_t at) {
    // Holds the open quote character, or 0 outside quotes; a ">" counts as the end only outside
    // quotes.
    char quote = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (c == '<' || c == '>') {
                return std::string_view::npos;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// Only space, tab, CR and LF count as blank, and a text of no bytes is blank too.
bool IsBlank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

}  // namespace

XmlBoundsResult CheckXmlBounds(std::string_view text, const XmlLimits& limits) {
    // Size comes first, so an oversized text is refused without being scanned.
    if (text.size() > limits.maxBytes) {
        return XmlBoundsResult::tooLarge;
    }
    if (IsBlank(text)) {
        return XmlBoundsResult::empty;
    }
    if (text.find('\0') != std::string_view::npos) {
        return XmlBoundsResult::zeroByte;
    }
    if (!IsValidUtf8(text)) {
        return XmlBoundsResult::notUtf8;
    }
    // Depth counts the element tags open at this point; it is tested against maxDepth each time it
    // grows.
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('<', i);
        if (open == std::string_view::npos) {
            break;
        }
        // A comment is skipped whole, so tags written inside it never change the depth.
        if (text.compare(open, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", open + 4);
            if (end == std::string_view::npos) {
                return XmlBoundsResult::malformed;
            }
            i = end + 3;
        } else if (text.compare(open, 9, "<![CDATA[") == 0) {
            const std::size_t end = text.find("]]>", open + 9);
            if (end == std::string_view::npos) {
                return XmlBoundsResult::malformed;
            }
            i = end + 3;
        } else if (StartsWithNoCase(text, open, "<!DOCTYPE")) {
            return XmlBoundsResult::doctype;
        } else if (text.compare(open, 2, "<?") == 0 || text.compare(open, 2, "<!") == 0) {
            i = SkipDeclaration(text, open + 2);
            if (i == std::string_view::npos) {
                return XmlBoundsResult::malformed;
            }
        } else if (text.compare(open, 2, "</") == 0) {
            // Depth never drops below zero, so stray closing tags cannot make room for extra
            // levels: "</a></a><b>" leaves a depth of 1, not -1.
            if (depth > 0) {
                --depth;
            }
            const std::size_t end = text.find('>', open + 2);
            // A closing tag with no ">" ends the scan.
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            // An element tag: quoted values may hold ">" and "/>".
            char quote = 0;
            // Ends up as the character just before the tag's closing ">", so only "<br/>" ends in
            // "/" and does not nest, while in <a href="x/"> it is the quote, so the tag nests.
            char previous = 0;
            std::size_t j = open + 1;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (quote != 0) {
                    if (c == quote) {
                        quote = 0;
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
                previous = c;
            }
            // A tag nests unless it ends in "/>"; one that runs off the end inside a quote nests
            // as well.
            if (previous != '/' || quote != 0) {
                // Counted even when cut off: TinyXML may have recursed into it before failing.
                if (++depth > limits.maxDepth) {
                    return XmlBoundsResult::tooDeep;
                }
            }
            // When no ">" was found, j equals the text's size and the scan stops here.
            i = j < text.size() ? j + 1 : text.size();
        }
    }
    return XmlBoundsResult::ok;
}

// Each result has its own fixed text, returned as a static string.
const char* XmlBoundsText(XmlBoundsResult result) {
    switch (result) {
        case XmlBoundsResult::ok:
            return "ok";
        case XmlBoundsResult::empty:
            return "empty";
        case XmlBoundsResult::tooLarge:
            return "too large";
        case XmlBoundsResult::tooDeep:
            return "elements nested too deep";
        case XmlBoundsResult::zeroByte:
            return "binary (zero byte)";
        case XmlBoundsResult::notUtf8:
            return "not UTF-8";
        case XmlBoundsResult::doctype:
            return "has a DOCTYPE";
        case XmlBoundsResult::malformed:
            return "cut off or malformed markup";
    }
    // Reached only for a value outside the listed results.
    return "?";
}

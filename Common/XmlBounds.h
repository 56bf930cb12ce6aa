// Bounds on an XML text that a server sent, checked before TinyXML sees it.
//
// TinyXML parses nested elements by recursion and has no depth limit of its own: a few tens of
// thousands of nested elements run the reading thread out of stack. CheckXmlBounds scans the text
// once without recursion and counts how deep elements nest, the way TinyXML will read them:
// comments, CDATA sections, declarations and quoted attribute values are skipped, "<x/>" does not
// nest and "</x>" ends a level. Where the two could read a text differently (a quoted "<" or ">"
// inside a declaration) the text is refused, so the count never falls short of TinyXML's.
#pragma once

#include <cstddef>
#include <string_view>

struct XmlLimits {
    std::size_t maxBytes = 0;
    int maxDepth = 0;
};

enum class XmlBoundsResult {
    ok,
    empty,      // nothing but white space
    tooLarge,   // more than maxBytes
    tooDeep,    // elements nest deeper than maxDepth
    zeroByte,   // binary: TinyXML would stop reading at the zero byte
    notUtf8,    // binary or another encoding
    doctype,    // a document type declaration: none of our documents has one
    malformed,  // a declaration or comment that is cut off or TinyXML could read another way
};

XmlBoundsResult CheckXmlBounds(std::string_view text, const XmlLimits& limits);

// A short English text for the log ("nested deeper than 32 levels").
const char* XmlBoundsText(XmlBoundsResult result);

// The pre-scan that stands before TinyXML: what it lets through nests no deeper than the limit
// however the markup is dressed up, and what it refuses it names.
#include "Common/XmlBounds.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/HostileInput.h"

namespace {

// The first value bounds the input's size and the second the nesting depth, as the table shows:
// NestedXml(8) passes while NestedXml(9) is tooDeep, and 4096 x's inside <r></r> (4103 bytes) is
// tooLarge.
constexpr XmlLimits kLimits{4096, 8};

// One table row: label names the generated test, xml is the scanned input and result the verdict
// CheckXmlBounds must give for it.
struct Case {
    const char* label;
    std::string xml;
    XmlBoundsResult result;
};

class XmlBoundsCases : public ::testing::TestWithParam<Case> {};

// Every row is scanned with the same kLimits, so a row's verdict depends on its input alone.
TEST_P(XmlBoundsCases, Scans) {
    EXPECT_EQ(CheckXmlBounds(GetParam().xml, kLimits), GetParam().result);
}

// Several rows count levels against the depth of 8. The 60,000-level input is cut to 4000 bytes so
// that depth, not size, refuses it. The quoted-"/>" row opens r plus eight a's, nine levels, which
// is tooDeep only if neither quoted "/>" closes its tag. The cut-off row has eight whole <a> tags
// plus an unfinished ninth.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlBoundsCases,
    ::testing::Values(
        Case{"catalog", "<?xml version=\"1.0\"?>\n<releases Version=\"1\"><files Name=\"a\"/></releases>",
             XmlBoundsResult::ok},
        Case{"as deep as allowed", hostile::NestedXml(8), XmlBoundsResult::ok},
        Case{"one level deeper", hostile::NestedXml(9), XmlBoundsResult::tooDeep},
        Case{"60,000 levels", hostile::NestedXml(60000).substr(0, 4000), XmlBoundsResult::tooDeep},
        Case{"many siblings", "<r>" + std::string(300, 'x') + "<a/><a></a><a x='1'/></r>",
             XmlBoundsResult::ok},
        Case{"self-closing tags do not nest",
             std::string("<r>") + "<a/><a/><a/><a/><a/><a/><a/><a/><a/><a/></r>", XmlBoundsResult::ok},
        Case{"a quoted /> is no self-close",
             "<r>" + std::string(9, ' ') + "<a x=\"/>\"><a x='/>'><a><a><a><a><a><a>",
             XmlBoundsResult::tooDeep},
        Case{"a quoted > does not end a tag", "<a x=\"<b>\"><b/></a>", XmlBoundsResult::ok},
        Case{"elements in a comment are not counted", "<r><!--" + hostile::NestedXml(20) + "--></r>",
             XmlBoundsResult::ok},
        Case{"elements in CDATA are not counted", "<r><![CDATA[" + hostile::NestedXml(20) + "]]></r>",
             XmlBoundsResult::ok},
        Case{"end tags hidden in a declaration", "<a><a><?x v='</a></a>'?>" + hostile::NestedXml(8),
             XmlBoundsResult::malformed},
        Case{"cut-off tags count", std::string("<a><a><a><a><a><a><a><a><a x='"), XmlBoundsResult::tooDeep},
        Case{"longer than the limit", "<r>" + std::string(4096, 'x') + "</r>", XmlBoundsResult::tooLarge},
        Case{"empty", "", XmlBoundsResult::empty}, Case{"blank", " \r\n\t", XmlBoundsResult::empty},
        Case{"binary", hostile::Binary(), XmlBoundsResult::zeroByte},
        Case{"Latin-1", "<r a=\"\xe9\"/>", XmlBoundsResult::notUtf8},
        Case{"truncated comment", "<r><!-- no end", XmlBoundsResult::malformed},
        Case{"DOCTYPE", "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>", XmlBoundsResult::doctype},
        Case{"doctype in lower case", "<!doctype r><r/>", XmlBoundsResult::doctype}),
    [](const ::testing::TestParamInfo<Case>& param) {
        // gtest accepts only letters, digits and '_' in parameter names, so each other character
        // becomes '_'. For example, "60,000 levels" becomes "60_000_levels". Labels must therefore
        // stay distinct after this change.
        std::string name;
        for (const char* p = param.param.label; *p != '\0'; ++p) {
            // The cast keeps bytes above 127 from reaching isalnum as negative values.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

}  // namespace

// The chat message body: exact bytes written, and what any received body reads as.
#include <gtest/gtest.h>

#include "im/session/IMMessageBody.h"
#include "tests/support/HostileInput.h"

#include <algorithm>

namespace {

// Builds a PicItem in the order position, name, type. The type defaults to 0, which is also the
// value the cases expect when a body leaves the type out or gives it the wrong type.
PicItem Face(int pos, const char* name, int type = 0) {
    return PicItem{pos, name, type};
}

// Each case pairs a text and its faces with the exact JSON that BuildMessageBody must return,
// trailing newline included. An empty face list writes picGroups as null. A face at position 0 or
// -1 writes no pos key, while a face at position 4 writes "pos":4.
TEST(MessageBodyTest, BuildsExactBytes) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<PicItem> faces;
        std::string json;
    };
    const Case cases[] = {
        {"no face gives null picGroups",
         "hello",
         {},
         "{\"msgTxt\":\"hello\",\"picGroups\":null,\"version\":\"2.0.112.1810\"}\n"},
        {"Chinese text is copied raw and a face at 0 has no pos",
         "\xEF\xBF\xBC你好",
         {Face(0, "12")},
         "{\"msgTxt\":\"\xEF\xBF\xBC你好\",\"picGroups\":[{\"name\":\"12\",\"type\":0}],\"version\":\"2.0."
         "112.1810\"}\n"},
        {"unset position has no pos; a later one has",
         "a\xEF\xBF\xBC b\xEF\xBF\xBC",
         {Face(-1, "1"), Face(4, "35")},
         "{\"msgTxt\":\"a\xEF\xBF\xBC b\xEF\xBF\xBC\",\"picGroups\":[{\"name\":\"1\",\"type\":0},"
         "{\"name\":\"35\",\"pos\":4,\"type\":0}],\"version\":\"2.0.112.1810\"}\n"},
        {"quote, backslash, line break and control characters are escaped",
         "say \"hi\"\\\n\tend\x01",
         {},
         "{\"msgTxt\":\"say "
         "\\\"hi\\\"\\\\\\n\\tend\\u0001\",\"picGroups\":null,\"version\":\"2.0.112.1810\"}\n"},
    };
    // SCOPED_TRACE labels any failure with the case's description, so the failing case can be told
    // apart from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BuildMessageBody(c.text, c.faces), c.json);
    }
    // A body built through the struct fills in version by itself, so a caller that only sets text
    // still gets the fixed version string.
    IMMessageBody body;
    body.text = "x";
    body.BuildJson();
    EXPECT_EQ(body.version, "2.0.112.1810");
}

// The text holds a quote, a newline and Chinese, and the faces sit at positions 0 and 12. Parsing
// the built body must restore both exactly, so BuildMessageBody's escaping and ParseMessageBody's
// reading have to stay inverse to each other.
TEST(MessageBodyTest, RoundTripRestoresTextAndFaces) {
    const std::string text = "他说：\"好\"\n\xEF\xBF\xBC end \xEF\xBF\xBC";
    const std::vector<PicItem> faces = {Face(0, "7"), Face(12, "105")};
    std::string parsedText;
    std::vector<PicItem> parsedFaces;
    ASSERT_TRUE(ParseMessageBody(BuildMessageBody(text, faces), parsedText, parsedFaces));
    EXPECT_EQ(parsedText, text);
    EXPECT_EQ(parsedFaces, faces);
}

// A JSON object with wrong-typed fields still reads as JSON, with those fields dropped. Non-object
// entries in picGroups are skipped, and a string pos or one beyond int falls back to 0. Numbers,
// arrays, trailing text, truncated or empty input are shown as the raw body.
TEST(MessageBodyTest, ReadsEveryShapeWithoutThrowing) {
    struct Case {
        const char* body;
        bool json;
        std::string text;
        std::vector<PicItem> faces;
    };
    const Case cases[] = {
        {R"({"version":"2.0.112.1810","picGroups":null})", true, "", {}},
        {R"({"msgTxt":"a","picGroups":[{"name":"3"}]})", true, "a", {Face(0, "3", 0)}},
        {R"({"msgTxt":5,"picGroups":"x"})", true, "", {}},
        {R"({"msgTxt":"b","picGroups":[1,"two",null,{"pos":"4","name":9,"type":1.5}]})",
         true,
         "b",
         {Face(0, "", 0)}},
        {R"({"msgTxt":"c","picGroups":[{"pos":99999999999,"name":"1","type":0}]})",
         true,
         "c",
         {Face(0, "1", 0)}},
        {R"({"msgTxt":"d","picGroups":{"pos":1}})", true, "d", {}},
        {"hello from a standard client", false, "hello from a standard client", {}},
        {"123", false, "123", {}},
        {"[\"a\"]", false, "[\"a\"]", {}},
        {R"({"msgTxt":"x"} trailing)", false, R"({"msgTxt":"x"} trailing)", {}},
        {"{\"msgTxt\":\"unterminated", false, "{\"msgTxt\":\"unterminated", {}},
        {"", false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The outputs start with sentinel values so the test can tell whether a failed parse wrote
        // anything into them.
        std::string text = "untouched";
        std::vector<PicItem> faces = {Face(1, "keep")};
        const bool ok = ParseMessageBody(c.body, text, faces);
        EXPECT_EQ(ok, c.json);
        // A failed ParseMessageBody must leave both outputs exactly as they were, with no partial
        // text or faces.
        if (!ok) {
            EXPECT_EQ(text, "untouched");
            EXPECT_EQ(faces.size(), 1u);
        }
        // DecodeChatBody has no failure result: a body it cannot read as JSON comes back with
        // fromJson false and the raw body as its text.
        const ChatBodyContent shown = DecodeChatBody(c.body);
        EXPECT_EQ(shown.fromJson, c.json);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.faces, c.faces);
    }
}

// What a hostile peer sends meets the body's bounds before jsoncpp: nesting, length, faces and
// positions that the window adds to the body's start.
TEST(MessageBodyTest, HostileBodiesAreBoundedBeforeTheParser) {
    // A thousand faces in one valid body check that the face list is cut to kMaxFacesPerMessage
    // rather than the whole body being refused.
    std::string manyFaces = R"({"msgTxt":"a","picGroups":[)";
    for (int i = 0; i < 1000; ++i) {
        manyFaces += std::string(i ? "," : "") + R"({"name":"1","pos":1})";
    }
    manyFaces += "]}";
    // The body is ten bytes past the bound, so cut must be set and the shown text must stop at
    // exactly kMaxChatBodyBytes.
    const std::string longText(kMaxChatBodyBytes + 10, 'x');
    struct Case {
        const char* label;
        std::string body;
        bool json;
        std::vector<PicItem> faces;
    };
    // Nesting of 100000 arrays, or 20 objects inside picGroups, must be refused as JSON. In the
    // int-limits case the text "ab" is 2 bytes long, so pos 2147483647 is held to 2 and
    // -2147483648 to 0, keeping both faces inside the text.
    const Case cases[] = {
        {"deep", R"({"msgTxt":"a","picGroups":)" + hostile::NestedJsonArrays(100000) + "}", false, {}},
        {"deep faces",
         R"({"msgTxt":"a","picGroups":[)" + hostile::NestedJsonObject("x", 20) + "]}",
         false,
         {}},
        {"long", "{\"msgTxt\":\"" + longText + "\"}", false, {}},
        {"position at the end of int",
         R"({"msgTxt":"ab","picGroups":[{"name":"7","pos":2147483647},{"name":"8","pos":-2147483648}]})",
         true,
         {Face(2, "7"), Face(0, "8")}},
        {"empty", "", false, {}},
        {"binary", hostile::Binary(), false, {}},
        {"truncated", R"({"msgTxt":"a","picGroups":[{"name")", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ChatBodyContent shown = DecodeChatBody(c.body);
        EXPECT_EQ(shown.fromJson, c.json);
        // cut is true exactly when the raw body is longer than kMaxChatBodyBytes, whether or not
        // it was read as JSON.
        EXPECT_EQ(shown.cut, c.body.size() > kMaxChatBodyBytes);
        if (c.json) {
            // The only JSON case in this table is the int-limits one, and its text is "ab".
            EXPECT_EQ(shown.text, "ab");
        } else {
            // Not read as JSON: shown as plain text, at most the bound.
            EXPECT_EQ(shown.text, c.body.substr(0, kMaxChatBodyBytes));
        }
        EXPECT_EQ(shown.faces, c.faces);
    }
    const ChatBodyContent many = DecodeChatBody(manyFaces);
    EXPECT_TRUE(many.fromJson);
    EXPECT_EQ(many.faces.size(), kMaxFacesPerMessage);
    // A long body cut in the middle of a character ends before that character.
    const std::string chinese = std::string(kMaxChatBodyBytes - 1, 'x') + "中文";
    // The bound falls one byte into the first three-byte character, so the whole character is
    // dropped and the text keeps kMaxChatBodyBytes - 1 bytes.
    EXPECT_EQ(DecodeChatBody(chinese).text, std::string(kMaxChatBodyBytes - 1, 'x'));
}

// FaceFilePath appends "<name>.gif" and adds a separator only when the directory lacks one. Digit
// names such as 7 or 0105 are accepted. An empty name, path parts, a sign, five digits, an
// extension, whitespace or a non-ASCII digit give nullopt.
TEST(MessageBodyTest, FacePathOnlyFromAFaceNumber) {
    EXPECT_EQ(FaceFilePath("/opt/quillo/faces", "7"), "/opt/quillo/faces/7.gif");
    EXPECT_EQ(FaceFilePath("/opt/quillo/faces/", "0105"), "/opt/quillo/faces/0105.gif");
    for (const char* bad : {"", "../../etc/passwd", "7/../../x", "-1", "12345", "1.gif", " 7", "7\n", "٣"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FaceFilePath("/opt/quillo/faces", bad).has_value());
    }
}

}  // namespace

// The text protocol: value encodings and every reply reader, on the exact bytes of the wire.
#include <gtest/gtest.h>

#include "web/DownloadName.h"
#include "web/TextProtocol.h"
#include "web/TextReplies.h"

namespace {

using textproto::ByteToHex;
using textproto::EscapeText;
using textproto::HexEncode;

// Each row pairs one byte with the exact digits expected for it. The widths run from one to three
// characters, so every expected value is a literal. The byte is streamed as an int so that a
// failing row shows its number.
TEST(TextEncoding, ByteToHexKeepsTheBackEndsOddWidths) {
    const struct {
        unsigned char byte;
        const char* hex;
    } cases[] = {{0x00, "0"},   {0x0e, "e"},  {0x0f, "0f"}, {0x10, "010"}, {0x61, "061"},
                 {0x7f, "07f"}, {0x80, "80"}, {0xc4, "c4"}, {0xff, "ff"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ByteToHex(c.byte), c.hex) << int(c.byte);
    }
}

// The expected strings are the per-byte ByteToHex results laid end to end, with no separator. The
// three letters give three three-digit groups, the two-byte character gives two two-digit groups,
// and an empty input gives an empty string.
TEST(TextEncoding, HexEncodeWorksOnTheGbkBytes) {
    EXPECT_EQ(HexEncode(""), "");
    EXPECT_EQ(HexEncode("abc"), "061062063");
    EXPECT_EQ(HexEncode("你"), "c4e3");  // GBK C4 E3: four digits
    EXPECT_EQ(HexEncode("10000001,quillo1"), "03103003003003003003003102c07107506906c06c06f031");
}

// Only ASCII letters and digits pass unchanged. Other characters below 0x100 become % plus two
// lowercase digits, as with the newline's %0a. Higher code points become %u plus their value
// without padding, as with %u100. A character beyond the basic plane is written as its two UTF-16
// surrogate halves.
TEST(TextEncoding, EscapeTextKeepsOnlyLettersAndDigits) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {{"aZ9", "aZ9"}, {"-_.", "%2d%5f%2e"},  {" ", "%20"},
                 {"\n", "%0a"},  {"é", "%e9"},          {"中", "%u4e2d"},
                 {"Ā", "%u100"}, {"😀", "%ud83d%ude00"}, {"你好 a", "%u4f60%u597d%20a"}};
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeText(c.text), c.escaped) << c.text;
    }
}

// EscapeValue writes each UTF-8 byte as uppercase %XX. It also escapes &, =, /, ., ? and #, so a
// value cannot open a new query key or path segment. The second argument names characters left as
// they are, here the comma.
TEST(TextEncoding, EscapeValueCannotAddKeysOrSegments) {
    EXPECT_EQ(textproto::EscapeValue("139&t=1"), "139%26t%3D1");
    EXPECT_EQ(textproto::EscapeValue("a/../b?x#y"), "a%2F%2E%2E%2Fb%3Fx%23y");
    EXPECT_EQ(textproto::EscapeValue("1,2", ","), "1,2");
    EXPECT_EQ(textproto::EscapeValue("中"), "%E4%B8%AD");
}

// Both ~ and ^ cut fields, while = and - do not. A run of separators yields no empty fields, so
// the long run before "word" still leaves exactly two fields.
TEST(TextReply, SplitDropsEmptyFieldsAndCutsAtEitherSeparator) {
    EXPECT_EQ(textproto::SplitReply("=-=-=-=-=-0~^~^~^~^word"),
              (std::vector<std::string>{"=-=-=-=-=-0", "word"}));
    EXPECT_EQ(textproto::SplitReply("a^b~c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(textproto::SplitReply("").empty());
}

// The status marker followed by 0 counts only at the very start. The same marker with 1, the
// marker after other text, or an empty reply is a failure.
TEST(TextReply, SuccessOnlyAtTheStart) {
    EXPECT_TRUE(textproto::IsSuccessReply("=-=-=-=-=-0"));
    EXPECT_TRUE(textproto::IsSuccessReply("=-=-=-=-=-0~^~^x"));
    EXPECT_FALSE(textproto::IsSuccessReply("x=-=-=-=-=-0"));
    EXPECT_FALSE(textproto::IsSuccessReply("=-=-=-=-=-1~^~^账号或密码错误"));
    EXPECT_FALSE(textproto::IsSuccessReply(""));
}

// The comma list in one field yields the service host, the primary server and the alternate
// server, in that order. The level field must parse as an integer. The account name comes from the
// last field only when the second argument is true.
TEST(TextReply, LoginReplyFields) {
    const std::string reply =
        "=-=-=-=-=-0~^~^登录成功~^~^x~^~^x~^~^x~^~^x~^~^127.0.0.1:8085,127.0.0.1:5060,127.0.0.1:5062~^~^x~^~^"
        "x~^~^"
        "2~^~^x~^~^新用户优惠~^~^x~^~^x~^~^x~^~^10000001";
    const auto byPhone = textproto::ParseLoginReply(reply, true);
    ASSERT_TRUE(byPhone);
    EXPECT_EQ(byPhone->serviceHost, "127.0.0.1:8085");
    EXPECT_EQ(byPhone->primaryServer, "127.0.0.1:5060");
    EXPECT_EQ(byPhone->alternateServer, "127.0.0.1:5062");
    EXPECT_EQ(byPhone->level, 2);
    EXPECT_EQ(byPhone->offer, "新用户优惠");
    EXPECT_EQ(byPhone->accountName, "10000001");
    EXPECT_EQ(textproto::ParseLoginReply(reply, false)->accountName, "");

    // Replacing the level with letters makes the whole parse fail, and so does a success reply
    // with too few fields.
    std::string notALevel = reply;
    notALevel.replace(notALevel.find("~^~^2~^~^"), 9, "~^~^vip~^~^");
    EXPECT_FALSE(textproto::ParseLoginReply(notALevel, false));
    EXPECT_FALSE(textproto::ParseLoginReply("=-=-=-=-=-0~^~^a~^~^b", false));

    // A service host that is not a plain host[:port] never reaches the recharge URL.
    std::string evil = reply;
    // The 15 replaced characters keep the comma layout but put a path, a query and a fragment in
    // the host slot. The parse still succeeds; only serviceHost is emptied.
    evil.replace(evil.find("127.0.0.1:8085,"), 15, "x.org/a?t=9#,");
    EXPECT_EQ(textproto::ParseLoginReply(evil, false)->serviceHost, "");
}

// The catalog URL is the download base and the last field joined by a slash. The parse fails
// without that last field, with a file: base, or when the name climbs out with "..".
TEST(TextReply, VersionReply) {
    const auto ok =
        textproto::ParseVersionReply("=-=-=-=-=-0~^~^x~^~^x~^~^x~^~^http://127.0.0.1:8086/REL~^~^rc.xml");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->downloadBase, "http://127.0.0.1:8086/REL");
    EXPECT_EQ(ok->catalogUrl, "http://127.0.0.1:8086/REL/rc.xml");
    EXPECT_FALSE(textproto::ParseVersionReply("=-=-=-=-=-0~^~^x~^~^x~^~^x~^~^http://127.0.0.1:8086/REL"));
    EXPECT_FALSE(textproto::ParseVersionReply("=-=-=-=-=-0~^~^x~^~^x~^~^x~^~^file:///etc~^~^passwd"));
    EXPECT_FALSE(textproto::ParseVersionReply("=-=-=-=-=-0~^~^x~^~^x~^~^x~^~^http://h/REL~^~^../../x"));
}

// The error text is what lies between the marker and a following ^~~^. With no such pair in that
// order, the text falls back to one fixed message. A reply marked as sent leaves the text empty.
TEST(TextReply, SmsErrorText) {
    const struct {
        const char* reply;
        const char* error;
    } cases[] = {{"=-=-=-=-=-余额不足，发送失败^~~^", "余额不足，发送失败"},
                 {"=-=-=-=-=-1", "未知错误!"},
                 {"garbage", "未知错误!"},
                 {"^~~^ then =-=-=-=-=-late", "未知错误!"}};
    for (const auto& c : cases) {
        SmsRsp rsp(c.reply, false);
        rsp.Parse();
        EXPECT_EQ(rsp.errorText, c.error) << c.reply;
    }
    SmsRsp sent("=-=-=-=-=-0", true);
    sent.Parse();
    EXPECT_EQ(sent.errorText, "");
}

// The balance is field one, and only of a success that has it; a bare success or a failure leaves
// it empty.
TEST(TextReply, BalanceIsFieldOneOfASuccess) {
    QueryBalanceRsp full("=-=-=-=-=-0~^~^本金余额：12.50，赠送金额：3.00，总余额：15.50", true);
    full.Parse();
    EXPECT_EQ(full.balance, "本金余额：12.50，赠送金额：3.00，总余额：15.50");
    QueryBalanceRsp statusOnly("=-=-=-=-=-0", true);
    statusOnly.Parse();
    EXPECT_EQ(statusOnly.balance, "");
    QueryBalanceRsp failed("=-=-=-=-=-1~^~^账号或密码错误", false);
    failed.Parse();
    EXPECT_EQ(failed.balance, "");
}

TEST(TextReply, CardInfoChannels) {
    const std::string head = "=-=-=-=-=-0~^~^获取成功~^~^0";
    // After the head come a channel count and then, for each channel, an id, a name, an item count
    // and its items. Each item here is six fields, the last two being the minimum and maximum
    // lengths.
    QueryRechargeCardInfoRsp one(
        head +
            "~^~^1~^~^7~^~^骏网一卡通~^~^2~^~^1~^~^0~^~^卡号~^~^0~^~^16~^~^16~^~^2~^~^0~^~^"
            "密码~^~^0~^~^8~^~^16",
        true);
    one.Parse();
    EXPECT_TRUE(one.ok);
    EXPECT_EQ(one.errorText, "");
    ASSERT_EQ(one.channels.size(), 1u);
    EXPECT_EQ(one.channels[0].id, 7);
    EXPECT_EQ(one.channels[0].name, "骏网一卡通");
    ASSERT_EQ(one.channels[0].items.size(), 2u);
    EXPECT_EQ(one.channels[0].items[1].text, "密码");
    EXPECT_EQ(one.channels[0].items[1].minLength, 8);
    EXPECT_EQ(one.channels[0].items[1].maxLength, 16);

    QueryRechargeCardInfoRsp none(head + "~^~^0", true);
    none.Parse();
    EXPECT_TRUE(none.channels.empty());
    EXPECT_EQ(none.errorText, "");

    // Channel 2 has a non-integer item count: channel 1 stays, the reply keeps ok.
    QueryRechargeCardInfoRsp broken(
        head +
            "~^~^2~^~^7~^~^A~^~^2~^~^1~^~^0~^~^n~^~^0~^~^1~^~^2~^~^2~^~^0~^~^p~^~^0~^~^1~^~^"
            "2~^~^8~^~^B~^~^many",
        true);
    broken.Parse();
    EXPECT_TRUE(broken.ok);
    // The error text reports the parse failure even though ok stays true, so the two fields
    // disagree for this reply.
    EXPECT_EQ(broken.errorText, "Parse cards failed!");
    EXPECT_EQ(broken.channels.size(), 1u);

    // Only the head's text field differs from `head`, and that alone makes the card parse fail.
    QueryRechargeCardInfoRsp wrongHead("=-=-=-=-=-0~^~^成功~^~^0~^~^0", true);
    wrongHead.Parse();
    EXPECT_EQ(wrongHead.errorText, "Parse cards failed!");

    // A count that is not a number right after the head is a decode error and clears ok, unlike
    // the bad item count inside a channel.
    QueryRechargeCardInfoRsp noDigit(head + "~^~^x~^~^", true);
    noDigit.Parse();
    EXPECT_FALSE(noDigit.ok);
    EXPECT_EQ(noDigit.errorText, "解码出错");

    // A count of three with data ending inside the first channel yields no channels and no error
    // text.
    QueryRechargeCardInfoRsp early(head + "~^~^3~^~^7~^~^A~^~^2~^~^1", true);
    early.Parse();
    EXPECT_EQ(early.errorText, "");
    EXPECT_TRUE(early.channels.empty());
}

// The name is the last path segment with any query or fragment cut off, so a slash inside the
// query does not count. It is refused when empty, "." or "..", when there is no slash at all, or
// when it holds a backslash or a newline.
TEST(DownloadName, ServerNamesStayInsideTheirFolder) {
    using WEB_INTERFACE::PlainFileNameFromUrl;
    EXPECT_EQ(PlainFileNameFromUrl("http://h/ad/ad1.gif"), "ad1.gif");
    EXPECT_EQ(PlainFileNameFromUrl("http://h/ad/ad1.gif?x=/y#z"), "ad1.gif");
    for (const char* bad :
         {"http://h/ad/", "http://h/..", "http://h/.", "noslash", "http://h/a\\..\\b", "http://h/a\nb"}) {
        EXPECT_FALSE(PlainFileNameFromUrl(bad)) << bad;
    }
}

}  // namespace

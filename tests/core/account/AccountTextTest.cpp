// The account windows' text rules: balance cuts, the low-balance rule, recharge views, SMS
// recipients and byte budget, the weather briefing.
#include <gtest/gtest.h>

#include "core/account/BalanceText.h"
#include "core/account/RechargeView.h"
#include "core/account/SmsText.h"
#include "core/account/WeatherBriefing.h"

namespace {

// The cut runs from the first full-width colon to the next full-width comma, or to the end of the
// sentence when no such comma follows it. WholeUnits then keeps only the integer part, so "1.99元"
// gives 1, "2.00元" gives 2, and an empty cut gives 0.
TEST(BalanceText, ParseBalanceAmountIsTheTextBetweenFullWidthColonAndComma) {
    struct Case {
        const char* sentence;
        const char* amount;
        int units;
    };
    // The third case puts its comma before the colon, so no comma follows the colon and the cut
    // runs to the end. The fourth uses ASCII ':' and ',', which the parser does not treat as
    // separators.
    const Case cases[] = {
        {"本金：1.99元，赠送：0元，合计：1.99元", "1.99元", 1},
        {"本金：2.00元，赠送：0元，合计：2.00元", "2.00元", 2},
        {"余额，本金：5.5", "5.5", 5},  // the comma before the colon: to the end
        {"本金:3,赠送", "", 0},         // ASCII punctuation counts as missing
        {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseBalanceAmount(c.sentence), c.amount) << c.sentence;
        // WholeUnits is fed the parsed cut rather than c.amount, so a wrong cut also breaks this
        // check. "1.99元" truncates to 1; it is not rounded up to 2.
        EXPECT_EQ(balance::WholeUnits(ParseBalanceAmount(c.sentence)), c.units) << c.sentence;
    }
}

// The cuts are taken by position around the full-width colons and commas. In every case here the
// low flag follows the whole units of the first cut alone: below 2 is low, 2 or more is not. The
// 0.50 principal with a 3.50 total is low, so the total does not rescue it.
TEST(BalanceText, CutsAndLowRule) {
    struct Case {
        const char* sentence;
        const char* first;
        const char* second;
        const char* third;
        int units;
        bool low;
    };
    const Case cases[] = {
        {"本金余额：0.50，赠送金额：3.00，总余额：3.50", "0.50", "3.00", "3.50", 0, true},
        {"本金余额：1.99，赠送金额：0.00，总余额：1.99", "1.99", "0.00", "1.99", 1, true},
        {"本金余额：2.00，赠送金额：0.00，总余额：2.00", "2.00", "0.00", "2.00", 2, false},
        {"本金余额：12，赠送金额：1，总余额：13", "12", "1", "13", 12, false},
        // No separator at all: every cut is empty and the balance counts as 0.
        {"余额查询失败", "", "", "", 0, true},
        // Two amounts: no bonus, the total is what follows the last colon.
        {"本金余额：5.00，总余额：5.00", "5.00", "", "5.00", 5, false},
        // A colon without a comma has no first amount.
        {"本金余额：8.00", "", "", "8.00", 0, true},
    };
    for (const Case& c : cases) {
        // The first cut needs a colon followed by a comma. That is why "本金余额：8.00", which has a
        // colon but no comma, gives an empty first cut.
        EXPECT_EQ(balance::FirstAmount(c.sentence), c.first) << c.sentence;
        // The second cut is empty when the sentence holds only two amounts, as in the "5.00 …
        // 5.00" case.
        EXPECT_EQ(balance::SecondAmount(c.sentence), c.second) << c.sentence;
        // The third cut is whatever follows the last full-width colon. It is filled even when the
        // first and second cuts are empty, as in the no-comma case.
        EXPECT_EQ(balance::ThirdAmount(c.sentence), c.third) << c.sentence;
        // Units come from the first cut, so any sentence whose first cut is empty counts as 0
        // units and is therefore low.
        EXPECT_EQ(balance::WholeUnits(balance::FirstAmount(c.sentence)), c.units) << c.sentence;
        EXPECT_EQ(balance::IsLow(c.sentence), c.low) << c.sentence;
    }
}

// Built-in rows carry fixed length hints. Only the own-card row and the two carrier rows show
// number and password fields. The two payment rows show no fields and share the amount prompt as
// their remark.
TEST(RechargeView, BuiltInRowsAndChannelHints) {
    struct Case {
        recharge::Row row;
        bool cardFields;
        const char* numberHint;
        const char* passwordHint;
        // remarkStart is matched as a prefix, so the empty start given for the own-card row
        // accepts any remark. That row's remark is checked for real emptiness after the loop.
        const char* remarkStart;
    };
    const Case cases[] = {
        {recharge::Row::OwnCard, true, "长度 15 - 20 位", "长度 8 位", ""},
        {recharge::Row::ChinaMobile, true, "长度 10 - 17 位", "长度 18 位",
         "说明：营业厅，报刊购买由中国移动"},
        {recharge::Row::ChinaUnicom, true, "长度 9 - 15 位", "长度 10 - 19 位",
         "说明：营业厅，报刊购买由中国联通"},
        {recharge::Row::NetBank, false, "", "", "说明：请输入充值金额"},
        {recharge::Row::Alipay, false, "", "", "说明：请输入充值金额"},
    };
    for (const Case& c : cases) {
        const recharge::View v = recharge::ViewFor(c.row);
        EXPECT_EQ(v.cardFields, c.cardFields) << static_cast<int>(c.row);
        // Hints are compared only for rows with card fields; rows without fields are not checked
        // for empty hints here.
        if (c.cardFields) {
            EXPECT_EQ(v.numberHint, c.numberHint);
            EXPECT_EQ(v.passwordHint, c.passwordHint);
        }
        // rfind from position 0 can only match at offset 0, so the result is 0 exactly when the
        // remark begins with remarkStart. This is a starts-with test.
        EXPECT_EQ(v.remark.rfind(c.remarkStart, 0), 0u) << v.remark;
    }
    EXPECT_TRUE(recharge::ViewFor(recharge::Row::OwnCard).remark.empty());

    // The record holds an id, a name and two items. The last two numbers of each item become that
    // field's length range: 16–16 for the number and 9–12 for the password, as the min and max
    // checks below confirm.
    RechargeChannelRecord channel{7, "骏网一卡通", {{1, 0, "卡号", 0, 16, 16}, {2, 0, "密码", 0, 9, 12}}};
    // For Row::Channel the hints and ranges come from the passed record instead of a fixed table.
    const recharge::View v = recharge::ViewFor(recharge::Row::Channel, &channel);
    EXPECT_TRUE(v.cardFields);
    // The space flag prints a blank before each positive bound. With the literal blank before it,
    // that makes two blanks: 16 prints as " 16" and 9 as " 9".
    EXPECT_EQ(v.numberHint, "长度  16 -  16 位");  // the "% 2d" form
    EXPECT_EQ(v.passwordHint, "长度  9 -  12 位");
    EXPECT_EQ(v.number.min, 16);
    EXPECT_EQ(v.password.max, 12);
    EXPECT_EQ(v.remark.rfind("说明：网吧，报刊购买各大报亭", 0), 0u);
}

// The name is searched for keywords in a fixed order, and the first match decides the remark. Each
// two-keyword name here gets the remark of the earlier keyword, which gives the order QQ, 电信, 骏网,
// 盛大, 征途, 易宝. Four of the remarks also carry the 20% fee notice.
TEST(RechargeView, ChannelRemarkKeywordPrecedence) {
    struct Case {
        const char* name;
        const char* start;  // empty: no remark
        bool fee;
    };
    const Case cases[] = {
        {"QQ骏网通用卡", "网吧，报刊购买由腾讯公司", true},  // QQ is tested first
        {"电信骏网卡", "营业厅，报刊购买由中国电信", false},
        {"骏网盛大", "网吧，报刊购买各大报亭", true},
        {"盛大征途", "网吧、报刊购买只支持卡号以CS", true},
        {"征途易宝", "网吧、报刊购买 卡号16位", true},
        {"易宝E卡通", "网吧、报刊购买\"易宝E卡通\"", false},
        {"qq卡", "", false},  // the keywords are matched as written
        {"神州行", "", false},
    };
    // The notice is looked for anywhere in the remark, not only at its end.
    const std::string fee = "声明：用游戏点卡充值需扣除20%的手续费";
    for (const Case& c : cases) {
        const std::string remark = recharge::ChannelRemark(c.name);
        EXPECT_EQ(remark.rfind(c.start, 0), 0u) << c.name << ": " << remark;
        // An empty prefix matches every string. This extra check is what proves that names without
        // a keyword, including the lower-case "qq卡", get no remark at all.
        if (std::string(c.start).empty()) {
            EXPECT_TRUE(remark.empty()) << c.name;
        }
        EXPECT_EQ(remark.find(fee) != std::string::npos, c.fee) << c.name;
    }
}

TEST(RechargeView, ChannelsNeedTwoItemsAndCardValuesAreLettersAndDigitsInRange) {
    // One item or none makes a channel unlistable.
    EXPECT_FALSE(recharge::IsListable({1, "一项卡", {{1, 0, "卡号", 0, 8, 8}}}));
    EXPECT_FALSE(recharge::IsListable({1, "空卡", {}}));
    // Two items with empty labels are enough to list a channel, so the label text plays no part.
    EXPECT_TRUE(recharge::IsListable({1, "两项卡", {{1, 0, "", 0, 8, 8}, {2, 0, "", 0, 8, 8}}}));
    // A channel with too few items gets no length hints (and is never listed).
    RechargeChannelRecord one{1, "一项卡", {{1, 0, "", 0, 8, 8}}};
    EXPECT_TRUE(recharge::ViewFor(recharge::Row::Channel, &one).numberHint.empty());

    struct Case {
        const char* value;
        int min, max;
        bool ok;
    };
    // The length must lie inside [min, max] inclusive, and only ASCII letters and digits pass.
    // Fifteen or seventeen digits fail a 16–16 range. A comma, '*', '&' with '=', a blank or
    // multi-byte text fails even within range. An empty value fails even when min is 0.
    const Case cases[] = {
        {"1234567890123456", 16, 16, true},   {"ABCdef12", 8, 8, true},    {"123456789012345", 16, 16, false},
        {"12345678901234567", 16, 16, false}, {"1234,5678", 8, 10, false}, {"1234*5678", 8, 10, false},
        {"1234&c=9", 8, 10, false},           {"1234 5678", 8, 10, false}, {"", 0, 10, false},
        {"卡号12345", 8, 12, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recharge::IsAcceptableCardValue(c.value, {c.min, c.max}), c.ok) << c.value;
    }
    // The built-in card rows are numbered 0, 1 and 2 in table order, and a channel row gets -1.
    EXPECT_EQ(recharge::CardKind(recharge::Row::OwnCard), 0);
    EXPECT_EQ(recharge::CardKind(recharge::Row::ChinaMobile), 1);
    EXPECT_EQ(recharge::CardKind(recharge::Row::ChinaUnicom), 2);
    EXPECT_EQ(recharge::CardKind(recharge::Row::Channel), -1);
}

// Each comma-separated item must be all digits and have one of three shapes: 11 digits starting
// with 1, 12 digits starting with 0, or 8 digits with any first digit. Empty items are skipped,
// but at least one item must remain, and a single bad item or blank fails the whole list.
TEST(SmsText, RecipientValidation) {
    struct Case {
        const char* recipients;
        bool ok;
    };
    const Case cases[] = {
        {"13800000001", true},             // 11 digits beginning with 1
        {"23800000001", false},            // 11 digits beginning with 2
        {"075512345678", true},            // 12 digits beginning with 0
        {"1234567", false},                // 7 digits
        {"87654321", true},                // 8 digits, whatever the first one
        {"1380000000123", false},          // 13 digits
        {"1380000000a", false},            // a letter
        {"13800000001, 87654321", false},  // a blank
        {"13800000001,,87654321,", true},  // empty items are ignored
        {",,,", false},                    // commas alone name nobody
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sms::ValidateRecipients(c.recipients), c.ok) << c.recipients;
    }
}

// Each item that equals a contact's whole name is replaced by that contact's phone. When a name
// repeats, the first entry in book order is used. Unknown names stay as typed, so the following
// ValidateRecipients rejects them. Empty items are dropped and the rest rejoined with single
// commas.
TEST(SmsText, NamesResolveToTheFirstContactsPhone) {
    // The third entry repeats the first name with another phone; that phone never appears in any
    // expected result.
    const std::vector<sms::Contact> book = {
        {"张三", "13800000011", ""},
        {"李四", "13800000022", "li@example.com"},
        {"张三", "13800000033", ""},  // the same name later in the book
    };
    struct Case {
        const char* recipients;
        const char* resolved;
        bool valid;
    };
    const Case cases[] = {
        {"张三", "13800000011", true},
        {"李四,87654321", "13800000022,87654321", true},
        {",张三,,李四,", "13800000011,13800000022", true},
        {"王五", "王五", false},  // no such contact: the check fails
        {"张", "张", false},      // names match whole
        {",,", "", false},
    };
    for (const Case& c : cases) {
        const std::string resolved = sms::ResolveRecipientNames(c.recipients, book);
        EXPECT_EQ(resolved, c.resolved) << c.recipients;
        EXPECT_EQ(sms::ValidateRecipients(resolved), c.valid) << c.recipients;
    }
    // Name and phone are joined with one blank, and the email is appended only when it is not
    // empty, so the first contact gets no trailing blank.
    EXPECT_EQ(sms::ListItemText(book[0]), "张三 13800000011");
    EXPECT_EQ(sms::ListItemText(book[1]), "李四 13800000022 li@example.com");
}

// A comma is inserted at the caret, which is a byte offset. Then empty items and leading or
// trailing commas are removed. A caret at the end of the text leaves a plain number unchanged.
TEST(SmsText, CommaKeySplitsAtTheCaretAndTidiesCommas) {
    const std::string digits = "1380000000112345678901";  // 22 digits
    struct Case {
        std::string text;
        std::size_t caret;
        std::string result;
    };
    const Case cases[] = {
        {digits, 11, "13800000001,12345678901"},
        {digits, digits.size(), digits},  // at the end: the typed comma follows
        {",,13800000001,,,87654321,", 25, "13800000001,87654321"},
        {"张三李四", 6, "张三,李四"},  // a byte offset between two characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sms::NormaliseRecipients(c.text, c.caret), c.result) << c.text;
    }
}

// Length is counted in GBK bytes, one per ASCII character and two per Chinese character, and at
// most 139 are kept. A two-byte character that would pass that limit is dropped whole. The counter
// shows 140 minus the bytes kept.
TEST(SmsText, MessageBudgetInGbkBytes) {
    const std::string a138(138, 'a');
    const std::string a139(139, 'a');
    struct Case {
        std::string message;
        std::string kept;
        const char* counter;
    };
    const Case cases[] = {
        {"", "", "140/140"},
        {a138 + "b", a138 + "b", "1/140"},                                      // 139 bytes: accepted
        {a139 + "b", a139, "1/140"},                                            // the 140th byte is refused
        {std::string(137, 'a') + "中", std::string(137, 'a') + "中", "1/140"},  // 137 + 2 = 139
        {a138 + "中", a138, "2/140"},  // a double-byte character at the edge does not fit
        {std::string(70, 'x') + std::string(40, 'y') +
             "短信短信短信短信短信短信短信短信短信短信短信短信短信短信短信",
         std::string(70, 'x') + std::string(40, 'y') + "短信短信短信短信短信短信短信", "2/140"},
    };
    for (const Case& c : cases) {
        const std::string kept = sms::LimitMessage(c.message);
        EXPECT_EQ(kept, c.kept) << c.message.size();
        EXPECT_EQ(sms::CounterText(kept), c.counter) << c.message.size();
    }
}

// FromReply takes the first city of the reply and fills days from its day entries, each holding a
// code, a low and a high. TemperatureText prints the low, then the high, each with ℃, joined by a
// full-width tilde. Icon ids depend on the code alone.
TEST(WeatherBriefing, DaysIconsAndTemperatures) {
    const std::vector<CityWeatherRecord> full = {
        {"北京", 0, {{"d0", true, 3, -3, 5}, {"d1", true, 0, -10, -2}, {"d2", true, 32, 20, 30}}},
        {"上海", 0, {{"d0", true, 7, 1, 2}}}};
    weather::Briefing b = weather::FromReply(full);
    EXPECT_EQ(b.city, "北京");
    EXPECT_EQ(weather::TemperatureText(b.days[0]), "-3℃～5℃");
    EXPECT_EQ(weather::TemperatureText(b.days[1]), "-10℃～-2℃");
    EXPECT_EQ(weather::LargeIcon(b.days[0].code), 3057);
    EXPECT_EQ(weather::SmallIcon(b.days[0].code), 3111);
    EXPECT_EQ(weather::LargeIcon(b.days[1].code), 3087);  // code 0: the default pictures
    EXPECT_EQ(weather::SmallIcon(b.days[1].code), 3141);
    // Code 32 still has its own small picture, while 33 and 1000 fall back to the defaults in the
    // loop below.
    EXPECT_EQ(weather::SmallIcon(b.days[2].code), 3140);

    // Fewer than three days: the missing ones stay at code 0 and 0 degrees.
    b = weather::FromReply({{"成都", 0, {{"d0", true, 2, 8, 15}}}});
    EXPECT_EQ(b.days[0].code, 2);
    EXPECT_EQ(b.days[1].code, 0);
    EXPECT_EQ(weather::TemperatureText(b.days[2]), "0℃～0℃");
    // An empty reply leaves the city empty and the first day at code 0.
    b = weather::FromReply({});
    EXPECT_TRUE(b.city.empty());
    EXPECT_EQ(b.days[0].code, 0);

    // Negative and too-large codes both get the same default ids as code 0.
    for (int code : {-1, 33, 1000}) {
        EXPECT_EQ(weather::LargeIcon(code), 3087) << code;
        EXPECT_EQ(weather::SmallIcon(code), 3141) << code;
    }
}

// A name is stored only when it is not empty and contains no '=', '[', ']' or control character
// (newline, tab and DEL are tried). Blanks are allowed, as "New York" shows.
TEST(WeatherBriefing, OnlyPlainCityNamesAreStored) {
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {{"深圳", true},       {"New York", true},   {"", false},
                          {"深圳\n[x]", false}, {"a=b", false},       {"[city]", false},
                          {"x]", false},        {"tab\tcity", false}, {"\x7f", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(weather::IsStorableCityName(c.name), c.ok) << c.name;
    }
}

}  // namespace

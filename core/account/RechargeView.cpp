// The recharge views and the keyword table of the channel remarks.
#include "core/account/RechargeView.h"

#include <cctype>
#include <cstdio>

namespace recharge {

namespace {

// Appended to the remark of each keyword row whose fee flag is set.
constexpr const char* kFeeNote =
    "声明：用游戏点卡充值需扣除20%"
    "的手续费，该费用由运营商收取。例如，用户成功充值10元，实际到账的金额为8元。";

std::string LengthHint(LengthRange range) {
    char text[64];
    // The "% 2d" conversions put a space before each positive number, so {15, 20} gives "长度  15 -
    // 20 位" with doubled spaces; the built-in rows overwrite that text with single-spaced hints.
    std::snprintf(text, sizeof text, "长度 % 2d - % 2d 位", range.min, range.max);
    return text;
}

}  // namespace

std::string ChannelRemark(const std::string& name) {
    struct Keyword {
        const char* word;
        const char* remark;
        bool fee;
    };
    // The first keyword the name contains wins.
    static const Keyword kKeywords[] = {
        {"QQ", "网吧，报刊购买由腾讯公司推出的\"Q币\"使用卡(卡号9位，密码12位)\r\n", true},
        {"电信",
         "营业厅，报刊购买由中国电信发行的全国通用充值卡，卡号的第4位是1(卡号19位，密码18位)"
         "，金额必须是50元、100元",
         false},
        {"骏网", "网吧，报刊购买各大报亭便利店、网吧购买\"骏网一卡通\"(卡号16，密码均为16位)\r\n", true},
        {"盛大", "网吧、报刊购买只支持卡号以CS、CA、S开头的\"盛大互动娱乐卡\",数字开头的旧版点卡暂不支持\r\n",
         true},
        {"征途", "网吧、报刊购买 卡号16位， 密码8位\r\n", true},
        {"易宝", "网吧、报刊购买\"易宝E卡通\"，卡号12位，密码10位。金额有30,100。", false},
    };
    // Table order decides: a name holding two keywords takes the remark of the earlier row.
    for (const Keyword& k : kKeywords) {
        if (name.find(k.word) != std::string::npos) {
            return std::string(k.remark) + (k.fee ? kFeeNote : "");
        }
    }
    // No keyword matched, so ViewFor shows only the bare "说明：" prefix.
    return {};
}

View ViewFor(Row row, const RechargeChannelRecord* channel) {
    View v;
    // Sets both ranges and hints; a fixed-length password such as {8, 8} gets "长度 8 位" instead of
    // a range.
    auto cards = [&v](LengthRange number, LengthRange password) {
        v.number = number;
        v.password = password;
        v.numberHint = LengthHint(number);
        v.passwordHint = password.min == password.max ? "长度 " + std::to_string(password.min) + " 位"
                                                      : LengthHint(password);
    };
    switch (row) {
        case Row::OwnCard:
            cards({15, 20}, {8, 8});
            // This replaces the padded LengthHint text; the password keeps the fixed-length hint
            // set by the lambda.
            v.numberHint = "长度 15 - 20 位";
            break;
        case Row::ChinaMobile:
            cards({10, 17}, {18, 18});
            v.numberHint = "长度 10 - 17 位";
            v.remark =
                "说明：营业厅，报刊购买由中国移动通信发行的全国通用充值卡，卡号的长度17位，金额小于1000元";
            break;
        case Row::ChinaUnicom:
            cards({9, 15}, {10, 19});
            v.numberHint = "长度 9 - 15 位";
            // The Unicom password range is not fixed, so its padded LengthHint text is replaced as
            // well.
            v.passwordHint = "长度 10 - 19 位";
            v.remark =
                "说明：营业厅，报刊购买由中国联通发行的联通一卡通充值卡，卡号的长度15位，金额小于1000元";
            break;
        case Row::NetBank:
        case Row::Alipay:
            // Amount-only rows keep ranges {0, 0} and empty hints; the card fields are hidden
            // instead.
            v.cardFields = false;
            v.remark = "说明：请输入充值金额";
            break;
        case Row::Channel:
            // A null or unusable channel leaves the default view: card fields shown, empty hints,
            // and ranges {0, 0}, which IsAcceptableCardValue rejects for every value.
            if (channel && IsListable(*channel)) {
                // items[0] holds the card number lengths and items[1] the password lengths;
                // IsListable guarantees that both exist.
                const RechargeChannelItem& n = channel->items[0];
                const RechargeChannelItem& p = channel->items[1];
                v.number = {n.minLength, n.maxLength};
                v.password = {p.minLength, p.maxLength};
                v.numberHint = LengthHint(v.number);
                v.passwordHint = LengthHint(v.password);
                v.remark = "说明：" + ChannelRemark(channel->name);
            }
            break;
    }
    return v;
}

bool IsListable(const RechargeChannelRecord& channel) {
    return channel.items.size() >= 2;
}

bool IsAcceptableCardValue(const std::string& value, LengthRange range) {
    const int length = static_cast<int>(value.size());
    // An empty value is refused even when range.min is 0; a 12-character value fails {15, 20}.
    if (length == 0 || length < range.min || length > range.max) {
        return false;
    }
    for (char c : value) {
        // Checked byte by byte with std::isalnum in the current locale; the cast keeps bytes above
        // 0x7F from reaching isalnum as negative values.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

int CardKind(Row row) {
    switch (row) {
        case Row::OwnCard:
            return 0;
        case Row::ChinaMobile:
            return 1;
        case Row::ChinaUnicom:
            return 2;
        // NetBank, Alipay and Channel rows have no card kind.
        default:
            return -1;
    }
}

}  // namespace recharge

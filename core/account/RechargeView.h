// What the recharge dialog shows and accepts for each row of its channel list: the five built-in
// rows (own card, China Mobile, net bank, Alipay, China Unicom) and the card channels the back end
// lists.
#pragma once

#include <string>

#include "web/WebRecords.h"

namespace recharge {

enum class Row { OwnCard, ChinaMobile, NetBank, Alipay, ChinaUnicom, Channel };

struct LengthRange {
    int min = 0;
    int max = 0;
};

struct View {
    bool cardFields = true;    // card number and password shown
    std::string numberHint;    // beside the card number
    std::string passwordHint;  // beside the password
    std::string remark;        // the remark line, "说明：" first unless emptied
    LengthRange number, password;
};

// The view of a row; `channel` is read for Row::Channel only.
View ViewFor(Row row, const RechargeChannelRecord* channel = nullptr);
// The remark text after "说明：" for a channel, chosen by the first keyword its name contains.
std::string ChannelRemark(const std::string& channelName);
// A channel with fewer than two items (card number and password) cannot be used.
bool IsListable(const RechargeChannelRecord& channel);
// A card number or password: letters and digits only, within the range.
bool IsAcceptableCardValue(const std::string& value, LengthRange range);
// The card kind of a built-in card row for the card recharge (0, 1, 2), -1 for other rows.
int CardKind(Row row);

}  // namespace recharge

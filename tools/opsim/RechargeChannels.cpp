// The card channels: game and telecom cards as the operator's card list offers them, and one
// channel whose description lacks the password item (a client must not offer it).
#include "tools/opsim/RechargeChannels.h"

namespace opsim {

namespace {

struct Channel {
    int id;
    const char* name;
    int numberLength[2];
    int passwordLength[2];  // {0, 0}: no password item
};

constexpr Channel kChannels[] = {
    {7, "骏网一卡通", {16, 16}, {16, 16}},  {9, "QQ卡", {9, 9}, {12, 12}},
    {12, "电信充值卡", {19, 19}, {18, 18}}, {15, "易宝E卡通", {12, 12}, {10, 10}},
    {20, "神州行单项卡", {17, 17}, {0, 0}},
};

}  // namespace

std::vector<std::string> RechargeChannelFields() {
    std::vector<std::string> fields = {std::to_string(std::size(kChannels))};
    for (const Channel& c : kChannels) {
        const bool password = c.passwordLength[1] > 0;
        fields.insert(fields.end(), {std::to_string(c.id), c.name, password ? "2" : "1"});
        fields.insert(fields.end(), {"1", "0", "卡号", "0", std::to_string(c.numberLength[0]),
                                     std::to_string(c.numberLength[1])});
        if (password) {
            fields.insert(fields.end(), {"2", "0", "密码", "0", std::to_string(c.passwordLength[0]),
                                         std::to_string(c.passwordLength[1])});
        }
    }
    return fields;
}

}  // namespace opsim

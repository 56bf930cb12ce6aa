// The call-failure table.
#include "core/dial/CallFailureTable.h"

namespace {

constexpr CallFailureRow kRows[] = {
    {400, 4021, "请求错误，请重试", false},
    {402, 4022, "余额不足，请及时充值", false},
    {403, 4023, "账号暂时无法进行语音业务", false},
    {404, 4024, "被叫不可达，请按拨号规则检查号码格式", false},
    {405, 4025, "该业务请求暂不支持", false},
    {407, 4026, "业务故障，请重试或和客服联系", false},
    {408, 4027, "请求超时，请重拨", false},
    {487, 4028, "呼叫已取消", false},
    {518, 4029, "程序正在重新注册，请稍候再试", true},
    {519, 4030, "你无权呼叫此号码!", false},
};
// Returned for every code that has no row; its null status leaves the status text untouched.
constexpr CallFailureRow kOther{0, 4020, nullptr, false};

}  // namespace

const CallFailureRow& LookupCallFailure(int code) {
    // A linear search over the ten rows; the first row with an equal code is returned.
    for (const CallFailureRow& row : kRows) {
        if (row.code == code) {
            return row;
        }
    }
    return kOther;
}

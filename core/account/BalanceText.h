// The cuts of the back end's balance sentence: three labelled amounts (principal, bonus, total),
// each a label, "：" and the amount, separated by "，", the last one running to the end.
#pragma once

#include <string>

namespace balance {

// The principal: after the first "：" up to the first "，" (to the end when that "，" stands
// before the "："); empty when either is missing.
std::string FirstAmount(const std::string& sentence);
// The bonus: after the first "：" that follows the first "，", up to the next "，"; empty when any
// of the three is missing.
std::string SecondAmount(const std::string& sentence);
// The total: after the last "：" to the end; empty without "：".
std::string ThirdAmount(const std::string& sentence);
// The leading decimal digits as atoi reads them (0 for none): 1.99 reads as 1.
int WholeUnits(const std::string& amount);
// A principal under 2 whole units (an unreadable sentence counts as 0) is a low balance.
bool IsLow(const std::string& sentence);

// A balance sentence read once: the whole text and its three cuts.
struct Reading {
    std::string sentence;
    std::string principal;  // FirstAmount
    std::string bonus;      // SecondAmount
    std::string total;      // ThirdAmount
    int wholeUnits = 0;     // WholeUnits(principal)
    bool IsLow() const { return wholeUnits < 2; }
};
Reading Read(const std::string& sentence);

// After an amount while the balance is unconfirmed ("to be confirmed"): short enough for the
// labels, and it neither claims the amount nor hides it.
inline constexpr const char* kUnconfirmedMark = "（待确认）";

}  // namespace balance

// The first amount of a balance sentence (balance::FirstAmount), as the main window names it.
inline std::string ParseBalanceAmount(const std::string& sentence) {
    return balance::FirstAmount(sentence);
}

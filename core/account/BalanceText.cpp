// The balance sentence's cuts.
#include "core/account/BalanceText.h"

#include <cctype>

namespace balance {

namespace {

// Both separators are full-width and several bytes long in UTF-8, so positions advance by their
// size rather than by one.
constexpr std::string_view kColon = "：";
constexpr std::string_view kComma = "，";

}  // namespace

std::string FirstAmount(const std::string& sentence) {
    const std::size_t colon = sentence.find(kColon);
    const std::size_t comma = sentence.find(kComma);
    if (colon == std::string::npos || comma == std::string::npos) {
        return {};
    }
    const std::size_t start = colon + kColon.size();
    // A comma before the colon means the amount runs to the end: "X，A：5" gives "5".
    if (comma < colon) {
        return sentence.substr(start);
    }
    // "A：5，B：1，C：6" gives "5" here; SecondAmount gives "1" and ThirdAmount gives "6".
    return sentence.substr(start, comma - start);
}

std::string SecondAmount(const std::string& sentence) {
    const std::size_t firstComma = sentence.find(kComma);
    if (firstComma == std::string::npos) {
        return {};
    }
    // The colon is searched only after the first comma, so the first label's colon is skipped.
    const std::size_t colon = sentence.find(kColon, firstComma + kComma.size());
    if (colon == std::string::npos) {
        return {};
    }
    const std::size_t start = colon + kColon.size();
    const std::size_t end = sentence.find(kComma, start);
    if (end == std::string::npos) {
        return {};
    }
    return sentence.substr(start, end - start);
}

std::string ThirdAmount(const std::string& sentence) {
    const std::size_t colon = sentence.rfind(kColon);
    return colon == std::string::npos ? std::string() : sentence.substr(colon + kColon.size());
}

int WholeUnits(const std::string& amount) {
    std::size_t i = 0;
    while (i < amount.size() && std::isspace(static_cast<unsigned char>(amount[i]))) {
        ++i;
    }
    bool negative = false;
    // Only one leading sign is taken; "-3.5" gives -3 and "  12" gives 12.
    if (i < amount.size() && (amount[i] == '-' || amount[i] == '+')) {
        negative = amount[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < amount.size() && std::isdigit(static_cast<unsigned char>(amount[i])); ++i) {
        value = value * 10 + (amount[i] - '0');
        // Digits stop being read once the value passes 1000000000.
        if (value > 1000000000L) {
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

bool IsLow(const std::string& sentence) {
    // A sentence missing either separator yields an empty amount, which reads as 0 and so counts
    // as low.
    return WholeUnits(FirstAmount(sentence)) < 2;
}

Reading Read(const std::string& sentence) {
    Reading r;
    r.sentence = sentence;
    // Each cut is taken once here, so callers use the stored strings instead of parsing again.
    r.principal = FirstAmount(sentence);
    r.bonus = SecondAmount(sentence);
    r.total = ThirdAmount(sentence);
    r.wholeUnits = WholeUnits(r.principal);
    return r;
}

}  // namespace balance

// Digest parameter lists ("name=value" or name="quoted", separated by commas).
#pragma once

#include "sip/text/SipText.h"

template <typename Fn>
void ForEachAuthParam(std::string_view params, Fn fn) {
    std::size_t p = 0;
    while (p < params.size()) {
        while (p < params.size() && (params[p] == ',' || SipText::IsBlank(params[p]))) {
            ++p;
        }
        const std::size_t nameStart = p;
        while (p < params.size() && params[p] != '=' && params[p] != ',') {
            ++p;
        }
        const std::string_view name = SipText::TrimBlanks(params.substr(nameStart, p - nameStart));
        std::string_view value;
        if (p < params.size() && params[p] == '=') {
            ++p;
            while (p < params.size() && SipText::IsBlank(params[p])) {
                ++p;
            }
            if (p < params.size() && params[p] == '"') {
                const std::size_t close = params.find('"', p + 1);
                const std::size_t end = close == std::string_view::npos ? params.size() : close;
                value = params.substr(p + 1, end - p - 1);
                p = close == std::string_view::npos ? params.size() : close + 1;
                while (p < params.size() && params[p] != ',') {
                    ++p;
                }
            } else {
                const std::size_t start = p;
                while (p < params.size() && params[p] != ',') {
                    ++p;
                }
                value = SipText::TrimBlanks(params.substr(start, p - start));
            }
        }
        if (!name.empty()) {
            fn(name, value);
        }
    }
}

// The parameters of a credentials or challenge value, after its scheme word ("Digest a=1, b=2").
// -1 when nothing follows the scheme, else 0.
template <typename Fn>
int ForEachAuthParamAfterScheme(std::string_view value, Fn fn) {
    const std::size_t blank = value.find(' ');
    if (blank == std::string_view::npos) {
        return -1;
    }
    ForEachAuthParam(value.substr(blank + 1), fn);
    return 0;
}

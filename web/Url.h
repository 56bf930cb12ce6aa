// A URL carried into an HTTP exchange: one wide string, as the callers hold it.
#pragma once

#include <string>

namespace Utility {

class Url {
public:
    explicit Url(std::wstring url) : url_(std::move(url)) {}
    explicit Url(const wchar_t* url) : url_(url ? url : L"") {}
    virtual ~Url() = default;

    // The URL from its UTF-8 form (the in-memory form of every other text).
    static Url FromUtf8(const std::string& url);

    std::wstring GetUrl() const { return url_; }
    std::string GetUtf8() const;

private:
    std::wstring url_;
};

}  // namespace Utility

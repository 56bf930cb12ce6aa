// A URL carried into an HTTP exchange.
#include "web/Url.h"

#include "Common/TextConversion.h"

namespace Utility {

Url Url::FromUtf8(const std::string& url) {
    return Url(AnsiToWide(url));
}

std::string Url::GetUtf8() const {
    return WideToAnsi(url_);
}

}  // namespace Utility

// The download base check and the URLs of release files.
#include "updater/DownloadUrl.h"

#include <gtest/gtest.h>

namespace updater {
namespace {

// Each case pairs a base with what the check returns: the base with its trailing slash dropped and
// letter case kept, or nothing for a non-http(s) scheme, a missing host, user info, a query, a
// fragment, a space, a control character or empty input.
TEST(DownloadUrl, BaseIsCheckedBeforeUse) {
    struct Case {
        const char* base;
        // An empty optional means the base is refused.
        std::optional<std::string> checked;
    } cases[] = {
        {"http://127.0.0.1:15080/update", "http://127.0.0.1:15080/update"},
        {"https://127.0.0.1/Update/", "https://127.0.0.1/Update"},
        {"HTTP://127.0.0.1/UPDATE", "HTTP://127.0.0.1/UPDATE"},
        {"http://127.0.0.1", "http://127.0.0.1"},
        {"ftp://127.0.0.1/update", std::nullopt},
        {"file:///etc", std::nullopt},
        {"127.0.0.1/update", std::nullopt},
        {"http://", std::nullopt},
        {"http://user:pw@127.0.0.1/u", std::nullopt},
        {"http://127.0.0.1/u?x=1", std::nullopt},
        {"http://127.0.0.1/u#f", std::nullopt},
        {"http://127.0.0.1/a b", std::nullopt},
        {"http://127.0.0.1/\n", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
    };
    for (const Case& c : cases) {
        // Streaming the base names the failing case.
        EXPECT_EQ(CheckDownloadBase(c.base), c.checked) << c.base;
    }
}

TEST(DownloadUrl, SegmentsArePercentEncoded) {
    EXPECT_EQ(PercentEncodeSegment("quillo-2.0_x.rcc~"), "quillo-2.0_x.rcc~");
    // Characters outside the unreserved set become %XX, so "%" itself becomes "%25".
    EXPECT_EQ(PercentEncodeSegment("a b#c?d%e"), "a%20b%23c%3Fd%25e");
    // Non-ASCII text is escaped byte by byte from its UTF-8 form, here three bytes.
    EXPECT_EQ(PercentEncodeSegment("升"), "%E5%8D%87");
    // Each segment is encoded separately and joined to the base with "/", so the separating
    // slashes stay unescaped.
    EXPECT_EQ(ReleaseFileUrl("http://127.0.0.1:15080/up", "r 1", "新 文件.dat"),
              "http://127.0.0.1:15080/up/r%201/%E6%96%B0%20%E6%96%87%E4%BB%B6.dat");
}

}  // namespace
}  // namespace updater

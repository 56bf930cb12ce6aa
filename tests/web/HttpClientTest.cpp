// Utility::HTTP and DownloadFile against the simulated back end on loopback: request bytes,
// redirects, time-outs, aborts, truncated answers and downloads that must not replace a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/ScopedEnv.h"
#include "tests/support/HttpsRedirector.h"
#include "tests/support/PeerProcess.h"
#include "tools/opsim/Simulator.h"
#include "web/DownloadFile.h"
#include "web/HTTP.h"

namespace {

using Utility::HTTP;
using Utility::Url;

// Each test gets a fresh simulator listening on two loopback addresses with system-chosen ports.
// base points at the first, so a request that reaches the second one shows up in the log under a
// different listener.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Listen("127.0.0.1", 0));
        ASSERT_TRUE(sim.Listen("127.0.0.2", 0));
        base = "http://" + sim.ListenerAddress(0);
    }
    // Installs a canned answer under one simulator operation key. Later requests that map to that
    // key get this mode, status, body and Location.
    void SetOverride(const std::string& op, opsim::Override::Mode mode, int status, std::string body,
                     std::string location = {}) {
        opsim::Override o;
        o.mode = mode;
        o.status = status;
        o.body = std::move(body);
        o.location = std::move(location);
        sim.SetOverride(op, o);
    }
    // Posts with a 30 s read timeout unless told otherwise, and returns the client's error code,
    // which is 0 on success.
    int Post(const std::string& url, const std::string& body, std::string& answer,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
        HTTP http(Url::FromUtf8(url), HTTP::e_post);
        http.SetReadTimeout(timeout);
        return http.SendRequest(body, answer);
    }

    opsim::Simulator sim;
    std::string base;
    testsupport::TempDir dir;
};

TEST_F(HttpClientTest, PostCarriesTheBodyWithoutContentType) {
    // The URL doubles as the POST body, so the log can show that the body arrives byte for byte.
    const std::string url = base + "/gprs/mc.asp?n=&f=00001002&v=721102000&t=88&p=";
    std::string answer;
    ASSERT_EQ(Post(url, url, answer), 0);
    // rfind with start position 0 tests that answer begins with this prefix.
    EXPECT_EQ(answer.rfind("=-=-=-=-=-0", 0), 0u);
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].target, "/gprs/mc.asp?n=&f=00001002&v=721102000&t=88&p=");
    EXPECT_EQ(log[0].body, url);
    bool agent = false;
    // Every header is checked: neither Content-Type nor Expect may appear, and a User-Agent with
    // exactly this value must be present.
    for (const auto& [name, value] : log[0].headers) {
        EXPECT_NE(name, "Content-Type");
        EXPECT_NE(name, "Expect");
        agent = agent || (name == "User-Agent" && value == "Microsoft Internet Explorer");
    }
    EXPECT_TRUE(agent);
}

TEST_F(HttpClientTest, AnswersAreReadWholeAndInPieces) {
    // A 10000-byte body for paths the simulator has no route for, which includes both /big
    // requests below.
    SetOverride("get:missing", opsim::Override::e_normal, 200, std::string(10000, 'z'));
    std::string answer;
    HTTP get(Url::FromUtf8(base + "/big"), HTTP::e_get);
    ASSERT_EQ(get.Get(answer), 0);
    EXPECT_EQ(answer, std::string(10000, 'z'));

    HTTP pieces(Url::FromUtf8(base + "/big"), HTTP::e_get);
    // SendAndGetContentLength sends the request and returns the announced length. Each ReadChunk
    // then fills up to size bytes and sets size to how many arrived, with 0 meaning the end.
    EXPECT_EQ(pieces.SendAndGetContentLength(), 10000);
    std::vector<std::size_t> sizes;
    char buffer[4096];
    for (int i = 0; i < 10; ++i) {
        std::size_t size = sizeof buffer;
        ASSERT_EQ(pieces.ReadChunk(size, buffer), 0);
        sizes.push_back(size);
        if (size == 0) {
            break;
        }
    }
    // 10000 = 4096 + 4096 + 1808, and a read of 0 bytes then ends the body.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1808, 0}));
    // One request for Get and one for the piecewise read; the reads themselves send nothing.
    EXPECT_EQ(sim.Log().size(), 2u);  // no second request for the pieces
}

TEST_F(HttpClientTest, RedirectsKeepThePortFollowAbsoluteOnesAndEnd) {
    std::string answer;
    // A path Location on a POST: followed with a GET on the same host and port.
    SetOverride("balance", opsim::Override::e_normal, 302, "", "/tools.html");
    const std::string url = base + "/gprs/mc.asp?n=&f=00001002&v=721102000&t=1&c=7&p=";
    ASSERT_EQ(Post(url, url, answer), 0);
    // The answer comes from the redirect target, which is recognised by text on that page.
    EXPECT_NE(answer.find("工具"), std::string::npos);
    auto log = sim.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].method, "GET");
    // The followed request went to the same address and port as the original one.
    EXPECT_EQ(log[1].listener, sim.ListenerAddress(0));

    // An absolute Location to the other listener.
    sim.ClearLog();
    SetOverride("balance", opsim::Override::e_normal, 301, "",
                "http://" + sim.ListenerAddress(1) + "/login.do");
    ASSERT_EQ(Post(url, url, answer), 0);
    log = sim.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].listener, sim.ListenerAddress(1));

    // A loop ends after a bounded number of requests.
    sim.ClearLog();
    // /loop redirects to itself. The client gives up with ERROR_HTTP_REDIRECT_FAILED and leaves
    // the answer empty. At most kMaxRedirects + 1 requests reach the server: the first one plus
    // each redirect followed.
    SetOverride("get:missing", opsim::Override::e_normal, 302, "", "/loop");
    HTTP loop(Url::FromUtf8(base + "/loop"), HTTP::e_get);
    EXPECT_EQ(loop.Get(answer), Utility::ERROR_HTTP_REDIRECT_FAILED);
    EXPECT_EQ(answer, "");
    EXPECT_LE(sim.Log().size(), static_cast<std::size_t>(HTTP::kMaxRedirects + 1));
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAndNoFallbackFromHttps) {
    std::string answer;
    const struct {
        std::string url;
        int error;
    } cases[] = {{"ftp://127.0.0.1/x", Utility::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
                 {"file:///etc/passwd", Utility::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
                 {"javascript:alert(1)", Utility::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
                 {"http://", Utility::ERROR_INTERNET_INVALID_URL}};
    // Each non-HTTP scheme fails as unrecognised, and a URL with no host fails as invalid.
    for (const auto& c : cases) {
        EXPECT_EQ(Post(c.url, "x", answer), c.error) << c.url;
    }
    // https to a plain-HTTP listener fails in the handshake; nothing is sent in clear.
    HTTP https(Url::FromUtf8("HTTPS://" + sim.ListenerAddress(0) + "/tools.html"), HTTP::e_get);
    EXPECT_TRUE(https.isHttps);
    EXPECT_NE(https.Get(answer), 0);
    EXPECT_TRUE(sim.Log().empty());
    // A path containing "https" does not make a URL https; only the scheme counts.
    HTTP plain(Url::FromUtf8(base + "/https/x"), HTTP::e_get);
    EXPECT_FALSE(plain.isHttps);
}

// An https server that sends us to plain http: the redirect is refused, for that reason, and the
// http server is never asked; a redirect to another scheme is refused as a failed redirect.
TEST_F(HttpClientTest, ARedirectFromHttpsToHttpIsRefusedAsSuch) {
    // This redirector sends the client to the simulator's page over plain http. A POST and a
    // DownloadFile must both stop at the redirect with the same code. The empty simulator log
    // proves the plain request was never made.
    testsupport::HttpsRedirector toHttp(base + "/tools.html");
    std::string problem;
    ASSERT_TRUE(toHttp.Start(problem)) << problem;
    ScopedEnv trust("QUILLO_TRUST_CA", toHttp.CertificateFile());
    std::string answer;
    HTTP post(Url::FromUtf8(toHttp.Url("/gprs/mc.asp")), HTTP::e_post);
    EXPECT_EQ(post.SendRequest("b", answer), Utility::ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
    EXPECT_EQ(Utility::HttpErrorText(Utility::ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR),
              "redirect from https to plain http refused");
    const std::string path = dir.File("catalog");
    EXPECT_EQ(Utility::DownloadFile(Url::FromUtf8(toHttp.Url("/REL/releaseCatalog")), path),
              Utility::ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
    EXPECT_TRUE(sim.Log().empty());

    // A second redirector, with its own trust setting, whose Location is a file URL. The result is
    // the generic failed-redirect code, not the https-to-http one.
    testsupport::HttpsRedirector toFile("file:///etc/passwd");
    ASSERT_TRUE(toFile.Start(problem)) << problem;
    ScopedEnv trustOther("QUILLO_TRUST_CA", toFile.CertificateFile());
    HTTP get(Url::FromUtf8(toFile.Url("/x")), HTTP::e_get);
    EXPECT_EQ(get.Get(answer), Utility::ERROR_HTTP_REDIRECT_FAILED);
}

TEST_F(HttpClientTest, RefusedStalledAbortedAndTruncatedExchangesFail) {
    std::string answer;
    const int closedPort = testsupport::FreeTcpPort("127.0.0.1");
    EXPECT_EQ(Post("http://127.0.0.1:" + std::to_string(closedPort) + "/x", "b", answer),
              Utility::ERROR_INTERNET_CANNOT_CONNECT);

    // e_hang never answers. With a 300 ms read timeout the post ends as a timeout.
    SetOverride("*", opsim::Override::e_hang, 200, "");
    EXPECT_EQ(Post(base + "/gprs/mc.asp?t=88", "b", answer, std::chrono::milliseconds(300)),
              Utility::ERROR_INTERNET_TIMEOUT);

    // The hang override is still in place, so this Get would wait out its 30 s read timeout. The
    // flag set after 200 ms must end it first, as cancelled.
    std::atomic<bool> abort{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort = true;
    });
    HTTP aborted(Url::FromUtf8(base + "/x"), HTTP::e_get);
    aborted.SetAbortFlag(&abort);
    EXPECT_EQ(aborted.Get(answer), Utility::ERROR_INTERNET_OPERATION_CANCELLED);
    stopper.join();

    // After AbortAll, even a request created later fails as cancelled. ResetAbortAll clears this,
    // so the requests that follow can run again.
    HTTP::AbortAll();
    HTTP all(Url::FromUtf8(base + "/x"), HTTP::e_get);
    EXPECT_EQ(all.Get(answer), Utility::ERROR_INTERNET_OPERATION_CANCELLED);
    HTTP::ResetAbortAll();

    // The connection closes before the announced body is complete. The answer must be left empty,
    // not holding a partial body.
    SetOverride("*", opsim::Override::e_close_early, 200, std::string(5000, 'q'));
    EXPECT_EQ(Post(base + "/gprs/mc.asp?t=88", "b", answer), Utility::ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_EQ(answer, "");
}

// A server that sends one byte now and then keeps the read time-out from ever firing: only the
// deadline ends the exchange, whether the answer is read whole or in pieces.
TEST_F(HttpClientTest, TricklingAnswersEndAtTheDeadline) {
    opsim::Override trickle;
    trickle.mode = opsim::Override::e_trickle;
    trickle.trickleMs = 50;
    sim.SetOverride("*", trickle);
    // answer starts non-empty to show that a failed exchange clears it.
    std::string answer = "stale";
    HTTP whole(Url::FromUtf8(base + "/gprs/mc.asp?t=88"), HTTP::e_post);
    whole.SetDeadline(std::chrono::milliseconds(500));
    EXPECT_EQ(whole.SendRequest("b", answer), Utility::ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(answer, "");

    HTTP pieces(Url::FromUtf8(base + "/REL/1.0/a.bin"), HTTP::e_get);
    pieces.SetDeadline(std::chrono::milliseconds(500));
    std::vector<char> buffer(64);
    int error = Utility::HTTP_OK;
    // Reads until an error. Every successful read must deliver at least one byte, so a zero-byte
    // success fails the test instead of spinning forever.
    for (std::size_t size = buffer.size(); error == Utility::HTTP_OK;) {
        size = buffer.size();
        error = pieces.ReadChunk(size, buffer.data());
        ASSERT_TRUE(size > 0 || error != Utility::HTTP_OK) << "a trickled body never ends by itself";
    }
    EXPECT_EQ(error, Utility::ERROR_INTERNET_TIMEOUT);

    const std::string path = dir.File("kept.bin");
    // The file's earlier contents must survive a download that is cut off by the deadline.
    testsupport::WriteTextFile(path, "previous");
    Utility::DownloadOptions options;
    options.deadline = std::chrono::milliseconds(500);
    EXPECT_EQ(Utility::DownloadFile(Url::FromUtf8(base + "/REL/1.0/a.bin"), path, options),
              Utility::ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(testsupport::ReadTextFile(path), "previous");
}

TEST_F(HttpClientTest, DownloadsReplaceTheFileOnlyWhenComplete) {
    const std::string path = dir.File("file.bin");
    // 300 KiB plus 17 bytes: 307217 = 75 × 4096 + 17, so with 4096-byte chunks the last piece is a
    // partial one.
    const std::string body(300 * 1024 + 17, 'd');
    sim.WithState([&](opsim::SimState& s) { s.release.fileBodies["1.0/a.bin"] = body; });
    Utility::DownloadOptions small;
    small.chunkBytes = 4096;
    ASSERT_EQ(Utility::DownloadFile(Url::FromUtf8(base + "/REL/1.0/a.bin"), path, small), 0);
    EXPECT_EQ(testsupport::ReadTextFile(path), body);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the 0777 bits are compared, and they must be 0600 on the new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "downloads land in the private data folder";

    SetOverride("get:missing", opsim::Override::e_normal, 404, "not here");
    // A 404 fails with ERROR_HTTP_STATUS_NOT_OK, and a body cut short fails as aborted. The check
    // after both shows neither replaced the file.
    EXPECT_EQ(Utility::DownloadFile(Url::FromUtf8(base + "/none"), path), Utility::ERROR_HTTP_STATUS_NOT_OK);
    SetOverride("get:release", opsim::Override::e_close_early, 200, "cut short");
    EXPECT_EQ(Utility::DownloadFile(Url::FromUtf8(base + "/REL/1.0/a.bin"), path),
              Utility::ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_EQ(testsupport::ReadTextFile(path), body);  // the old file is still whole

    // e_chunked sends no Content-Length. The download still completes and replaces the file.
    SetOverride("get:release", opsim::Override::e_chunked, 200, "no length given");
    ASSERT_EQ(Utility::DownloadFile(Url::FromUtf8(base + "/REL/1.0/a.bin"), path), 0);
    EXPECT_EQ(testsupport::ReadTextFile(path), "no length given");

    // A destination inside a folder that does not exist makes the download fail with a nonzero
    // code.
    EXPECT_NE(Utility::DownloadFile(Url::FromUtf8(base + "/x"), dir.File("no/such/folder/f")), 0);
}

// Answers beyond the bound their reader sets fail as "too large" as soon as they pass it,
// whether announced, chunked or never ending; a download then leaves the old file whole.
TEST_F(HttpClientTest, AnswersBeyondTheirBoundFailAsTooLarge) {
    struct Case {
        const char* label;
        opsim::Override::Mode mode;
        std::size_t bodyBytes;
        bool fits;
    };
    // The bound is 4096. Exactly 4096 bytes fit; 4097 fail whether the length is announced or
    // chunked; an endless body fails once it passes the bound.
    const Case cases[] = {
        {"announced, at the bound", opsim::Override::e_normal, 4096, true},
        {"announced, one byte more", opsim::Override::e_normal, 4097, false},
        {"chunked, one byte more", opsim::Override::e_chunked, 4097, false},
        {"never ending", opsim::Override::e_endless, 0, false},
    };
    const std::string path = dir.File("picture.gif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        opsim::Override o;
        o.mode = c.mode;
        o.body.assign(c.bodyBytes, 'x');
        // Both keys are overridden because SendRequest goes to /x and the download goes to the
        // release path, and the two look up different keys.
        sim.SetOverride("*", o);
        sim.SetOverride("get:release", o);
        HTTP http(Url::FromUtf8(base + "/x"), HTTP::e_post);
        http.SetMaxAnswerBytes(4096);
        std::string answer;
        EXPECT_EQ(http.SendRequest("t=1", answer), c.fits ? 0 : Utility::ERROR_HTTP_ANSWER_TOO_LARGE);
        // On failure the answer is empty, not truncated at the bound.
        EXPECT_EQ(answer.size(), c.fits ? c.bodyBytes : 0u);

        ASSERT_TRUE(testsupport::WriteTextFile(path, "previous"));
        Utility::DownloadOptions options;
        options.maxBytes = 4096;
        EXPECT_EQ(Utility::DownloadFile(Url::FromUtf8(base + "/REL/1.0/a.bin"), path, options),
                  c.fits ? 0 : Utility::ERROR_HTTP_ANSWER_TOO_LARGE);
        // When the body is too large, the file must still hold "previous", so nothing is written
        // over it.
        EXPECT_EQ(testsupport::ReadTextFile(path), c.fits ? std::string(c.bodyBytes, 'x') : "previous");
    }
}

TEST(HttpUrl, Pieces) {
    // A URL without a port gets 443 for https and 80 for http, and a non-http scheme yields an
    // empty host name.
    EXPECT_EQ(HTTP::GetHostName(L"http://127.0.0.1:8085/gprs/mc.asp?n=1"), L"127.0.0.1");
    EXPECT_EQ(HTTP::GetPort(L"http://127.0.0.1:8085/gprs/mc.asp?n=1"), 8085);
    EXPECT_EQ(HTTP::GetPort(L"https://h/x"), 443);
    EXPECT_EQ(HTTP::GetPort(L"http://h/x"), 80);
    EXPECT_EQ(HTTP::GetUrlPath(L"http://h:1/a/b?c=d&e="), L"/a/b?c=d&e=");
    EXPECT_EQ(HTTP::GetHostName(L"ftp://h/"), L"");
    EXPECT_EQ(HTTP::ToUpper(L"https"), L"HTTPS");
}

}  // namespace

// opsim --release-dir: a release made by quillo-release is served as the client and the updater
// fetch it (the signed catalog unchanged, every file byte for byte), and bad folders are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/support/PeerProcess.h"
#include "updater/CatalogSignature.h"
#include "updater/DownloadUrl.h"
#include "updater/ReleaseCatalog.h"
#include "web/HTTP.h"
#include "web/TextProtocol.h"
#include "web/WebServerInterface.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::PeerProcess;
using testsupport::ReadTextFile;
using testsupport::WriteTextFile;

constexpr const char* kOpsim = QUILLO_BINARY_DIR "/tools/opsim/opsim";

// A fixed seed makes every run write the same bytes, and masking to 0xFF draws from every byte
// value.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Each test gets a fresh temporary folder holding three source files, a key made by the release
// tool, a release built from them, and a free port for opsim.
class OpsimRelease : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.File("new"));
        // Larger than a body used to be allowed to be, every byte value, a name that needs
        // percent-encoding and one in mixed case.
        files_ = {{"quillo", RandomBytes(6u << 20, 7)},
                  {"新 文件.dat", RandomBytes(300000, 8)},
                  {"ReadMe.TXT", "read me\r\n"}};
        for (const auto& [name, bytes] : files_) {
            ASSERT_TRUE(WriteTextFile(dir_.File("new/" + name), bytes));
        }
        // keygen writes the private key to key.pem. Its printed output is kept as the public key
        // text that ParsePublicKeyText reads later.
        ASSERT_EQ(RunTool({"keygen", dir_.File("key.pem")}, publicKey_), 0) << publicKey_;
        std::string output;
        // The link r2011 becomes the release's file folder and the URL segment under /REL, as the
        // fetches below rely on.
        ASSERT_EQ(RunTool({"make", "--key", dir_.File("key.pem"), "--from", dir_.File("new"), "--out",
                           dir_.File("release"), "--version", "2.0.112.1811", "--link", "r2011",
                           "--description", "新版本"},
                          output),
                  0)
            << output;
        port_ = testsupport::FreeTcpPort();
    }

    // Removing the log first means output holds only this run. The result is the exit code, or -1
    // when the tool cannot start, with trailing newlines stripped from output.
    int RunTool(const std::vector<std::string>& args, std::string& output) {
        PeerProcess tool;
        std::vector<std::string> argv = {RELEASE_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string log = dir_.File("tool.log");
        fs::remove(log);
        if (!tool.Start(argv, log)) {
            return -1;
        }
        const int code = tool.Wait(30s);
        output = ReadTextFile(log);
        while (!output.empty() && output.back() == '\n') {
            output.pop_back();
        }
        return code;
    }

    std::string Listen() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Server() const { return "http://" + Listen(); }

    std::string Fetch(const std::string& url, int& status) {
        Utility::HTTP http(Utility::Url::FromUtf8(url), Utility::HTTP::e_get);
        http.SetReadTimeout(30s);
        std::string body;
        // status is -1 when the transfer itself fails, otherwise the HTTP status. The body is
        // returned either way.
        status = http.Get(body) == 0 ? http.StatusCode() : -1;
        return body;
    }

    // Unlike the other file's Post, this one returns the HTTP status, or -1 on transfer failure,
    // so callers compare with 200.
    int Post(const std::string& url, const std::string& body, std::string& answer) {
        Utility::HTTP http(Utility::Url::FromUtf8(url), Utility::HTTP::e_post);
        http.SetReadTimeout(30s);
        return http.SendRequest(body, answer) == 0 ? http.StatusCode() : -1;
    }

    testsupport::TempDir dir_;
    std::vector<std::pair<std::string, std::string>> files_;
    std::string publicKey_;
    int port_ = 0;
};

TEST_F(OpsimRelease, ServesTheSignedCatalogAndEveryFileByteForByte) {
    PeerProcess opsim;
    ASSERT_TRUE(opsim.Start({kOpsim, "--listen", Listen(), "--release-dir", dir_.File("release")},
                            dir_.File("opsim.log")));
    ASSERT_TRUE(testsupport::WaitForTcpPort("127.0.0.1", port_, 30s)) << opsim.Log();

    // The version query announces the release and points at its catalog.
    std::string reply;
    // The posted body is itself a full query URL whose p is the hex of "account,password". The
    // reply names the version, the link, the base Server()/REL and the catalog file.
    ASSERT_EQ(Post(Server() + "/gprs/mc.asp",
                   Server() + "/gprs/mc.asp?n=&f=00001002&v=721102000&c=5&i=&t=88&a=Quillo&p=" +
                       textproto::HexEncode("10000001,quillo1"),
                   reply),
              200);
    EXPECT_EQ(reply,
              "=-=-=-=-=-0~^~^2.0.112.1811~^~^r2011~^~^x~^~^" + Server() + "/REL~^~^releaseCatalog.xml");

    // The catalog as the main program downloads it: the signed bytes, unchanged.
    WebConfig config;
    // Primary and backup point at the same listener, so either one serves the download.
    config.primary = Listen();
    config.backup = Listen();
    config.readTimeout = 30s;
    WebServerInterface web(config);
    web.SetCredentials("10000001", "", "quillo1");
    std::string base;
    ASSERT_TRUE(web.DownloadReleaseCatalog(dir_.File("releaseCatalog"), base));
    EXPECT_EQ(base, Server() + "/REL");
    const std::string catalog = ReadTextFile(dir_.File("releaseCatalog"));
    // The downloaded catalog must equal the release's stored catalog exactly, which keeps the
    // signature checkable.
    EXPECT_EQ(catalog, ReadTextFile(dir_.File("release/releaseCatalog")));
    const updater::SignedCatalog split = updater::SplitCatalogSignature(catalog);
    const auto key = updater::ParsePublicKeyText(publicKey_);
    // The catalog must carry a signature and the key text must parse before verification runs.
    ASSERT_TRUE(split.signature && key);
    EXPECT_TRUE(updater::VerifyCatalogSignature(split.body, *split.signature, *key));

    // Every file at the URL the updater builds, byte for byte.
    const updater::CatalogResult parsed = updater::ParseReleaseCatalog(split.body);
    ASSERT_EQ(parsed.status, updater::CatalogStatus::ok) << parsed.problem;
    ASSERT_EQ(parsed.catalog.files.size(), files_.size());
    for (const auto& [name, bytes] : files_) {
        SCOPED_TRACE(name);
        int status = 0;
        // ReleaseFileUrl builds each URL from base, link and name. This exercises percent-encoding
        // of the space and Chinese name and keeps mixed case.
        const std::string served =
            Fetch(updater::ReleaseFileUrl(base, parsed.catalog.packageLink, name), status);
        EXPECT_EQ(status, 200);
        // On mismatch the test reports sizes rather than printing several MiB of bytes.
        EXPECT_TRUE(served == bytes) << served.size() << " bytes served of " << bytes.size();
    }
    int status = 0;
    // A name the release does not hold answers 404.
    Fetch(Server() + "/REL/r2011/missing.bin", status);
    EXPECT_EQ(status, 404);

    // A file of several MiB replaced through the control path is served as posted.
    const std::string replaced = RandomBytes(7u << 20, 9);
    // The control path takes link and name as query parameters and the file bytes as the body.
    ASSERT_EQ(Post(Server() + "/_sim/release/file?link=r2011&name=quillo", replaced, reply), 200);
    EXPECT_TRUE(Fetch(Server() + "/REL/r2011/quillo", status) == replaced);

    opsim.Stop();
}

TEST_F(OpsimRelease, RefusesFoldersItCannotServe) {
    // A copy of the release with one listed file deleted from its folder.
    fs::copy(dir_.File("release"), dir_.File("no file"), fs::copy_options::recursive);
    fs::remove(dir_.File("no file/r2011/ReadMe.TXT"));

    const std::string body =
        updater::SplitCatalogSignature(ReadTextFile(dir_.File("release/releaseCatalog"))).body;
    std::string escaping = body;
    // 17 is the length of Name="ReadMe.TXT". The altered body is signed again with key.pem, so
    // only the name check can refuse it.
    escaping.replace(escaping.find("Name=\"ReadMe.TXT\""), 17, "Name=\"../ReadMe.TXT\"");
    fs::create_directories(dir_.File("escaping"));
    ASSERT_TRUE(WriteTextFile(
        dir_.File("escaping/releaseCatalog"),
        updater::JoinCatalogSignature(
            escaping, *updater::SignCatalogBody(escaping, ReadTextFile(dir_.File("key.pem"))))));

    // Folder problems exit with 1, while conflicting options exit with 2 and a usage message.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"no such folder", {"--release-dir", dir_.File("nowhere")}, 1, "cannot read"},
        {"listed file missing", {"--release-dir", dir_.File("no file")}, 1, "(listed in the catalog)"},
        {"name escaping the folder", {"--release-dir", dir_.File("escaping")}, 1, "not a plain name"},
        {"both release options",
         {"--release-dir", dir_.File("release"), "--release-version", "2.0.112.1811"},
         2,
         "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts opsim with one listener plus the case's options, expecting it to exit
        // on its own with the given code and message.
        std::vector<std::string> argv = {kOpsim, "--listen", Listen()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        PeerProcess opsim;
        ASSERT_TRUE(opsim.Start(argv, dir_.File("refused.log")));
        EXPECT_EQ(opsim.Wait(30s), c.exitCode);
        EXPECT_NE(opsim.Log().find(c.message), std::string::npos) << opsim.Log();
    }
}

}  // namespace

// Web reply routing: what the main window does with each reply, and that the UI part runs only
// through the posted closures (the balance and the weather are the account service's).
#include "core/WebReplyRouter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/PeerProcess.h"
#include "web/JsonResponses.h"

namespace {

using ::testing::ElementsAre;
using namespace WEB_INTERFACE;

// Turns each call into a line of text in log, so tests compare both the order and the content of
// what reached the window.
class FakeTarget : public WebReplyTarget {
public:
    void AddChannelTab(const std::string& name, const std::string& url) override {
        log.push_back("tab " + name + " " + url);
    }
    void ShowAdPicture(const std::string& path) override { log.push_back("ad " + path); }
    void SetFriendCandidates(const std::vector<FriendRecord>& c) override {
        log.push_back("friends " + std::to_string(c.size()));
    }
    void RequestNextFriendPage() override { log.push_back("next page"); }
    void OnCallBackReply(bool ok, const std::string& text) override {
        log.push_back(std::string("call-back ") + (ok ? "ok " : "failed ") + text);
    }

    std::vector<std::string> log;
};

struct RouterFixture : ::testing::Test {
    // The poster only queues closures in posted. The downloader records the URL, writes a file and
    // returns !failDownloads, and pictures go under ad_pics.
    RouterFixture()
        : router(
              target, [this](std::function<void()> f) { posted.push_back(std::move(f)); },
              [this](const std::string& url, const std::string& path) {
                  downloads.push_back(url);
                  std::ofstream(path) << "picture";
                  return !failDownloads;
              },
              dir.File("ad_pics")) {}
    // The UI thread runs what was posted.
    void RunPosted() {
        // Moving the queue out first lets a running closure post more work without touching the
        // vector being walked. That new work waits for the next call.
        auto work = std::move(posted);
        // A moved-from vector is valid but unspecified, so clear makes it known to be empty.
        posted.clear();
        for (auto& f : work) {
            f();
        }
    }

    testsupport::TempDir dir;
    FakeTarget target;
    std::vector<std::function<void()>> posted;
    std::vector<std::string> downloads;
    bool failDownloads = false;
    // Declared last because members are built in declaration order, so dir, target, posted and the
    // other members its lambdas use exist before the router does.
    WebReplyRouter router;
};

// 19 contacts only set the list. 20 also ask for the next page, so a full page of twenty is taken
// to mean more may follow.
TEST_F(RouterFixture, FriendPagesOfTwentyAskForMore) {
    for (int n : {19, 20}) {
        target.log.clear();
        std::string body = R"({"ret":0,"contacts":[)";
        for (int i = 0; i < n; ++i) {
            body += std::string(i ? "," : "") + R"({"nickname":"n","account":")" + std::to_string(i) +
                    R"(","phone":"1"})";
        }
        body += "]}";
        IJsonGetFriendResponse reply(body);
        reply.Parse();
        router.Route(reply);
        RunPosted();
        if (n == 20) {
            EXPECT_THAT(target.log, ElementsAre("friends 20", "next page"));
        } else {
            EXPECT_THAT(target.log, ElementsAre("friends 19"));
        }
    }
}

// Of the three channels, only the one with 4 and 0 in the second and third fields becomes a tab.
// The router's closure must run before the tab is added.
TEST_F(RouterFixture, ChannelTabsOnlyForSeqFourTypeZero) {
    IJsonChannelInfoResponse reply(R"({"ret":0})");
    reply.channels = {
        {"新闻", 4, 0, "http://127.0.0.1/n"}, {"x", 3, 0, "http://127.0.0.1/x"}, {"y", 4, 1, "u"}};
    router.Route(reply);
    RunPosted();
    EXPECT_THAT(target.log, ElementsAre("tab 新闻 http://127.0.0.1/n"));
}

// Only http or https addresses, with the scheme's case ignored, give their last path part. Other
// schemes, bare names, empty last parts and dot-dot parts give an empty name, whether the dots are
// plain, backslash-separated or percent-encoded.
TEST(AdPictureName, PlainNamesOfHttpAddressesOnly) {
    EXPECT_EQ(AdPictureFileName("http://127.0.0.1/ads/banner.gif"), "banner.gif");
    EXPECT_EQ(AdPictureFileName("HTTPS://127.0.0.1/a/b.png"), "b.png");
    for (const char* bad : {"file:///etc/passwd", "ftp://h/a.gif", "http://h/", "http://h/..",
                            "http://h/a\\..\\b", "banner.gif", "http://h/%2e%2e"}) {
        EXPECT_EQ(AdPictureFileName(bad), "") << bad;
    }
}

// Routing the advert empties the folder of old files and downloads only the first resource. It
// then shows that resource under its plain name. AdResources keeps the records, so contenturl can
// still be looked up.
TEST_F(RouterFixture, AdvertPicturesReplaceTheFolderAndAreShownFromIt) {
    std::filesystem::create_directories(dir.File("ad_pics"));
    std::ofstream(dir.File("ad_pics/old.gif")) << "old";
    IJsonAdverDetailResponse reply(R"({"ret":0})");
    AdSpaceRecord space;
    space.resources = {{"1", "http://127.0.0.1/pics/now.gif", "http://127.0.0.1/c", 2},
                       {"2", "http://127.0.0.1/pics/other.gif", "", 0}};
    reply.adspaces = {space};
    router.Route(reply);
    RunPosted();
    EXPECT_FALSE(std::filesystem::exists(dir.File("ad_pics/old.gif")));
    EXPECT_THAT(downloads, ElementsAre("http://127.0.0.1/pics/now.gif"));
    EXPECT_THAT(target.log, ElementsAre("ad " + dir.File("ad_pics/now.gif")));
    EXPECT_EQ(router.AdResources().at(0).contenturl, "http://127.0.0.1/c");

    // A failed download shows nothing; a path-like address is never fetched.
    target.log.clear();
    downloads.clear();
    failDownloads = true;
    router.Route(reply);
    // The first Route above fails its download, which is counted once. This address is rejected by
    // AdPictureFileName, so downloads stays at one and nothing is shown.
    reply.adspaces[0].resources[0].resource = "http://127.0.0.1/../x\\..\\evil";
    router.Route(reply);
    RunPosted();
    EXPECT_TRUE(target.log.empty());
    EXPECT_EQ(downloads.size(), 1u);
}

}  // namespace

namespace {

TEST_F(RouterFixture, CallBackAnswersReachTheDialPanelOnTheUiThread) {
    // ok comes from the reply's third argument, and the text passes through as given.
    HttpRsp refused(HTTP_REQ_CALLBACK, "=-=-=-=-=-1~^~^余额不足", false);
    router.Route(refused);
    HttpRsp accepted(HTTP_REQ_CALLBACK, "=-=-=-=-=-0", true);
    router.Route(accepted);
    HttpRsp huge(HTTP_REQ_CALLBACK, std::string(100000, 'x'), false);
    router.Route(huge);
    // Route only posts; the target hears nothing until RunPosted.
    EXPECT_TRUE(target.log.empty()) << "nothing reaches the window from the worker";
    RunPosted();
    ASSERT_EQ(target.log.size(), 3u);
    EXPECT_EQ(target.log[0], "call-back failed =-=-=-=-=-1~^~^余额不足");
    EXPECT_EQ(target.log[1], "call-back ok =-=-=-=-=-0");
    // A long text is cut to kCallBackReplyBytes before it reaches the target.
    EXPECT_EQ(target.log[2].size(),
              std::string("call-back failed ").size() + WebReplyRouter::kCallBackReplyBytes);
}

}  // namespace

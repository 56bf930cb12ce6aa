// A link on a desktop without a browser: the user is told in a box (on the UI thread), whether
// xdg-open is missing or finds nothing to open the link with.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "UiTestSupport.h"
#include "app/MessageBoxService.h"
#include "platform/DesktopOpen.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"
#include "ui/LinkOpener.h"

namespace {

// A PATH holding only an xdg-open that ends with the given status (none when negative).
std::string FakeOpenerFolder(testsupport::TempDir& dir, int exitCode) {
    const std::string folder = dir.File("bin");
    std::filesystem::create_directories(folder);
    if (exitCode >= 0) {
        const std::string opener = folder + "/xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nexit " << exitCode << "\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }
    return folder;
}

TEST(LinkOpener, ALinkTheDesktopCannotOpenIsSaidInABox) {
    const struct {
        const char* what;
        int opener;  // xdg-open's exit status; -1: no xdg-open at all
        const char* link;
        bool handedOver;
        std::string box;  // "" : no box
    } cases[] = {
        {"no xdg-open", -1, "http://127.0.0.1:8085/PLM.jar", false, DesktopOpenFailureText("http://x")},
        {"no browser for it", 3, "https://127.0.0.1/", true,
         "无法打开网页：没有找到可以打开链接的浏览器。请安装网页浏览器后重试。"},
        {"no mail program", 3, "mailto:a@b.cn", true,
         "无法发送邮件：没有找到可以打开邮件地址的程序。请安装邮件程序后重试。"},
        {"opened", 0, "http://127.0.0.1/", true, ""},
    };
    const DesktopOpenFailureBox failures;
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        ScopedEnv path("PATH", FakeOpenerFolder(dir, c.opener));
        RecordingMessageBoxService boxes;
        SetMessageBoxService(&boxes);
        EXPECT_EQ(OpenLink(QUrl(QString::fromUtf8(c.link))), c.handedOver) << c.what;
        if (c.box.empty()) {
            WaitFor([] { return false; }, 1000);
            EXPECT_TRUE(boxes.Requests().empty()) << c.what;
        } else {
            ASSERT_TRUE(WaitFor([&] { return !boxes.Requests().empty(); })) << c.what;
            EXPECT_EQ(boxes.Requests()[0].text, c.box) << c.what;
            EXPECT_EQ(boxes.Requests()[0].style & MB_ICONMASK, MB_ICONWARNING) << c.what;
        }
        SetMessageBoxService(nullptr);
    }
}

TEST(LinkOpener, OnlyWebAndMailLinksLeaveTheProgram) {
    int handed = 0;
    SetLinkOpenerForTesting([&](const QUrl&) { return ++handed > 0; });
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/", ""}) {
        EXPECT_FALSE(OpenLink(QUrl(QString::fromUtf8(link)))) << link;
    }
    EXPECT_TRUE(OpenLink(QUrl(QStringLiteral("http://127.0.0.1/"))));
    EXPECT_EQ(handed, 1);
    SetLinkOpenerForTesting(nullptr);
}

}  // namespace

// The dial panel's windows offscreen: what the number box lets through, keypad clicks, the
// dialed-number list, the offer strip's two states and its links, the dial rule pop-up's timer,
// and a screenshot of each. The SIP stack is real but never started (not registered).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>

#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "mainwnd/dial/DialPanel.h"
#include "media/LocalAudioSetup.h"
#include "media/MediaManager.h"
#include "sip/stack/SIP_Control.h"
#include "sonarel/SonarelEngine.h"
#include "tests/mainwnd/dial/TestDialService.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestCamera.h"
#include "tests/support/WindowChecks.h"
#include "ui/SharedResources.h"

namespace {

class FakeFrame : public IMainFrameForDial {
public:
    bool GetCallMode() const override { return sipMode; }
    void SetCallMode(bool m) override { sipMode = m; }
    void SelectDialPage() override {}
    void BringToFront() override { ++raised; }
    void ShowTrayBalloon(const std::string&, const std::string&, int) override {}
    bool sipMode = true;
    int raised = 0;
};

void Shot(QWidget& w, const std::string& name) {
    const QString dir = QString(QUILLO_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    w.grab().save(dir + "/" + QString::fromStdString(name) + ".png");
}

class DialPanelUi : public ::testing::Test {
protected:
    void SetUp() override {
        settings.AutoAddDialedNumber = true;
        g_settings = &settings;
        engine.Init();
        engine.UseTestBackend(true);
        env.engine = &engine;
        env.localSetup = &setup;
        env.pinhole = [](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) {
            return 0;
        };
        env.videoDevices = [this] { return cameras; };
        media = std::make_unique<MediaManager>(env);
        // Each test starts without dialed numbers.
        CallHistory& history = GetCallHistory();
        std::remove(history.Path().c_str());
        history = CallHistory(history.Path());
        dial = std::make_unique<TestDialService>(sip, *media, setup, &settings);
        dial->service->AttachFrame(&frame);
        events = CreateDialPanel(*dial->service, nullptr);
        ASSERT_TRUE(events);
        panel = events.get();
        panel->show();
    }
    void TearDown() override {
        events.reset();
        dial.reset();
        media.reset();
        g_settings = nullptr;
    }
    // A number dialed before, which the dialed-number list offers.
    void DialedBefore(const std::string& number) {
        CallRecord r;
        r.number = number;
        r.startTime = r.endTime = "Wed Jan 02 02:03:55 1980\n";
        panel->Service().History().Add(r);
    }
    void Type(const QString& text) {
        for (QChar ch : text) {
            QTest::keyClick(&panel->NumberBox(), ch.toLatin1());
        }
    }

    PreferenceSetting settings;
    SonarelEngine engine;
    LocalSetup setup{[](const StunAddress&, uint16_t) { return StunNatResult{}; },
                     [] { return 0x7f000001u; }};
    MediaEnvironment env;
    std::vector<VideoCaptureDevice> cameras{TestCamera("smpte")};
    std::unique_ptr<MediaManager> media;
    SIP_Control sip;
    FakeFrame frame;
    std::unique_ptr<TestDialService> dial;
    std::unique_ptr<DialPanel> events;
    DialPanel* panel = nullptr;
};

TEST_F(DialPanelUi, NumberBoxTakesOnlyDigitsLowerCaseLettersStarAndHash) {
    Type("12ab*#");
    QTest::keyClick(&panel->NumberBox(), 'A');
    QTest::keyClick(&panel->NumberBox(), Qt::Key_Space);
    QTest::keyClick(&panel->NumberBox(), Qt::Key_Equal);
    QTest::keyClick(&panel->NumberBox(), Qt::Key_8, Qt::ShiftModifier);  // still the digit
    EXPECT_EQ(panel->NumberBox().text().toStdString(), "12ab*#8");
    EXPECT_EQ(panel->LastSoundRequest(), "skin-4008") << "digit keys play their key tone";
    QTest::keyClick(&panel->NumberBox(), Qt::Key_Backspace);
    EXPECT_EQ(panel->NumberBox().text().toStdString(), "12ab*#");
    EXPECT_EQ(panel->LastSoundRequest(), "program-202");
    Shot(*panel, "dial_panel_typed");
}

TEST_F(DialPanelUi, KeypadClicksInsertAtTheCaretAndOpenTheDialedList) {
    DialedBefore("80000");
    panel->NumberBox().SetWindowText("13");
    panel->NumberBox().setCursorPosition(1);
    QTest::mouseClick(panel->KeyButton(10), Qt::LeftButton);
    EXPECT_EQ(panel->NumberBox().text().toStdString(), "1*3");
    EXPECT_EQ(panel->LastSoundRequest(), "skin-4010");
    EXPECT_TRUE(panel->DialedList().isVisible());
    // A click elsewhere in the panel hides it again.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel->DialedList().isVisible());
}

TEST_F(DialPanelUi, WithoutDialedNumbersTypingOpensNoList) {
    ASSERT_TRUE(panel->Service().History().Records().empty());
    Type("13");
    QTest::mouseClick(panel->KeyButton(10), Qt::LeftButton);
    EXPECT_EQ(panel->NumberBox().text().toStdString(), "13*");
    EXPECT_FALSE(panel->DialedList().isVisible());
}

TEST_F(DialPanelUi, EnterWhileNotRegisteredDialsNothing) {
    Type("80000");
    QTest::keyClick(&panel->NumberBox(), Qt::Key_Return);
    EXPECT_EQ(panel->StatusLabel().GetWindowText(), "空闲");
    EXPECT_FALSE(panel->Service().TimerRunning(DialController::kNoAnswerTimer));
    EXPECT_EQ(panel->NumberBox().text().toStdString(), "80000");
    // A command word is handled even so, and empties the box.
    panel->NumberBox().SetWindowText("logoff");
    QTest::keyClick(&panel->NumberBox(), Qt::Key_Return);
    EXPECT_TRUE(panel->NumberBox().text().isEmpty());
}

TEST_F(DialPanelUi, OfferStripShowsTheNumberAndItsLinksAct) {
    auto& offer = panel->Offer();
    offer.SetNumber("013912345678");
    offer.ShowWindow(SW_SHOW);
    EXPECT_EQ(offer.OfferLabel().GetWindowText(), "将13912345678添加到通讯录");
    EXPECT_TRUE(offer.NoMoreLabel().isVisible());
    Shot(offer, "dial_offer_number");
    offer.SetNumber("023912345678");
    EXPECT_EQ(offer.OfferLabel().GetWindowText(), "将023912345678添加到通讯录");
    offer.ShowLowBalance();
    EXPECT_FALSE(offer.OfferLabel().isVisible());
    EXPECT_FALSE(offer.NoMoreLabel().isVisible());
    EXPECT_EQ(offer.LowBalanceLabel().GetWindowText(), "您的余额过低，请及时充值！");
    Shot(offer, "dial_offer_low_balance");
    // "不再提示" switches the offer off in the settings and gives the status label back.
    offer.SetNumber("80000");
    panel->StatusLabel().ShowWindow(SW_HIDE);
    QTest::mouseClick(&offer.NoMoreLabel(), Qt::LeftButton);
    EXPECT_FALSE(settings.AutoAddDialedNumber);
    EXPECT_FALSE(offer.isVisible());
    EXPECT_TRUE(panel->StatusLabel().isVisible());
}

// The strip's two text links: the offer hides the strip, gives the status back and asks for a
// contact with the offered number; the low-balance text hides the strip and opens the recharge.
TEST_F(DialPanelUi, TheOfferAndLowBalanceLinksHideTheStripAndAct) {
    std::vector<std::string> asked;
    panel->Service().Hooks().addContact = [&](const std::string& number) {
        asked.push_back("contact " + number);
    };
    panel->Service().Hooks().openRecharge = [&] { asked.push_back("recharge"); };
    auto& offer = panel->Offer();
    const struct {
        const char* what;
        bool lowBalance;
        std::vector<std::string> asked;
    } cases[] = {
        {"the offer (1125)", false, {"contact 13912345678"}},
        {"the low-balance text (1127)", true, {"recharge"}},
    };
    for (const auto& c : cases) {
        asked.clear();
        offer.SetNumber("013912345678");
        if (c.lowBalance) {  // the strip's other state
            offer.ShowLowBalance();
        }
        panel->StatusLabel().ShowWindow(SW_HIDE);
        offer.ShowWindow(SW_SHOW);
        CLabel& link = c.lowBalance ? offer.LowBalanceLabel() : offer.OfferLabel();
        ASSERT_TRUE(link.isVisible()) << c.what;
        QTest::mouseClick(&link, Qt::LeftButton);
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_FALSE(offer.isVisible()) << c.what;
    }
    // The offer gives the status field back.
    offer.SetNumber("80000");
    offer.ShowWindow(SW_SHOW);
    QTest::mouseClick(&offer.OfferLabel(), Qt::LeftButton);
    EXPECT_TRUE(panel->StatusLabel().isVisible());
}

TEST_F(DialPanelUi, DialRulesHideAfterTheirTimerOrTheCloseMark) {
    panel->ShowDialRules();
    auto& rules = panel->Rules();
    ASSERT_TRUE(rules.isVisible());
    EXPECT_TRUE(rules.HasTimer(DialRuleDlg::kHideTimer));
    EXPECT_FALSE(panel->DialedList().isVisible());
    Shot(rules, "dial_rules");
    // The picture is the window's size in dialog units of its 9-point font (151 x 121), and its
    // close mark is drawn where the "X" button's area (135, 1, 16 x 10 units) takes the click.
    EXPECT_EQ(rules.size(), rules.MapDialogRect(QRect(0, 0, 151, 121)).size());
    const QImage picture = rules.grab().toImage();
    const QRect closeArea = rules.MapDialogRect(QRect(135, 1, 16, 10));
    int dark = 0;
    for (int y = closeArea.top(); y <= closeArea.bottom(); ++y) {
        for (int x = closeArea.left(); x <= closeArea.right(); ++x) {
            dark += qAlpha(picture.pixel(x, y)) > 200 && qGray(picture.pixel(x, y)) < 160;
        }
    }
    EXPECT_GT(dark, 10) << "no close mark under the close area";
    rules.SendMessage(WM_TIMER, DialRuleDlg::kHideTimer, 0);
    EXPECT_FALSE(rules.isVisible());
    EXPECT_FALSE(rules.HasTimer(DialRuleDlg::kHideTimer));
    panel->ShowDialRules();
    ASSERT_TRUE(rules.isVisible());
    rules.SendMessage(WM_COMMAND, MAKEWPARAM(DialRuleDlg::kCloseId, BN_CLICKED), 0);
    EXPECT_FALSE(rules.isVisible());
    EXPECT_FALSE(rules.HasTimer(DialRuleDlg::kHideTimer));
}

TEST_F(DialPanelUi, DialedListWithoutASelectionChangesNothing) {
    auto& list = panel->DialedList();
    list.ShowWindow(SW_SHOW);
    panel->NumberBox().SetWindowText("keep");
    list.List().clearSelection();
    list.List().setCurrentItem(nullptr);
    list.OnOK();
    EXPECT_EQ(panel->NumberBox().text().toStdString(), "keep");
    EXPECT_TRUE(list.isVisible());
}

TEST_F(DialPanelUi, CallModeButtonFlipsTheMainWindowsMode) {
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(DialPanel::kCallModeId, BN_CLICKED), 0);
    EXPECT_FALSE(frame.sipMode);
    panel->SendMessage(DialPanel::WM_DIAL_RAISE, 0, DialPanel::kNumberId);
    EXPECT_EQ(frame.raised, 1);
    Shot(*panel, "dial_panel_callback_mode");
}

// The main window hosts the panel as a child page at its page rectangle; the panel's outline
// must still hold the whole keypad, not only the corner a freshly made child widget covers.
TEST_F(DialPanelUi, HostedAsAChildPageTheWholeKeypadShows) {
    CDialog host(136);
    host.resize(290, 670);
    events.reset();  // one panel per service
    std::unique_ptr<DialPanel> hostedEvents = CreateDialPanel(*dial->service, &host);
    ASSERT_TRUE(hostedEvents);
    auto* hosted = hostedEvents.get();
    ASSERT_NE(hosted, nullptr);
    hosted->setGeometry(QRect(10, 150, 270, 380));
    host.show();
    hosted->show();
    EXPECT_EQ(hosted->parentWidget(), &host);
    EXPECT_EQ(hosted->size(), QSize(270, 380));
    const QRegion outline = hosted->mask();
    for (int n = 0; n < 12; ++n) {
        CPngButton* key = hosted->KeyButton(n);
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->isVisible()) << "key " << n;
        EXPECT_TRUE(outline.isEmpty() || outline.contains(key->geometry().center())) << "key " << n;
    }
    const QRect box = hosted->NumberBox().geometry();
    EXPECT_TRUE(outline.isEmpty() || outline.contains(box.center()));
    const QImage shot = host.grab().toImage();
    EXPECT_EQ(testsupport::KeyColourPixels(shot), 0);
    // The panel's frame shows whole: its bottom edge is inside the page.
    EXPECT_EQ(hosted->Background().height(), hosted->height());
    Shot(host, "dial_panel_hosted");
}

// Every control of the panel, shown or hidden, lies inside the page the main window gives it;
// a control below the page's bottom edge would be cut off there.
TEST_F(DialPanelUi, EveryControlLiesInsideTheTwoHundredSeventyByThreeHundredEightyPage) {
    const QRect page(0, 0, 270, 380);
    int checked = 0;
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) {
            continue;  // pop-ups (the dial rules) place themselves on the screen
        }
        EXPECT_TRUE(page.contains(child->geometry()))
            << child->metaObject()->className() << " " << child->objectName().toStdString() << " at "
            << child->geometry().x() << "," << child->geometry().y() << " " << child->geometry().width()
            << "x" << child->geometry().height();
        ++checked;
    }
    EXPECT_GE(checked, 30);  // keypad, buttons, sliders, links, number box, lists
}

// The offer and low-balance strips have a row of their own: they cover neither the number box,
// nor the status line, nor any key; the dialed-number list still opens above them; no window of
// the panel shows its key colour.
TEST_F(DialPanelUi, TheStripsCoverNoKeyAndTheListOpensAboveThem) {
    DialedBefore("80000");
    panel->OnKey(1);  // a key opens the dialed-number list
    ASSERT_TRUE(panel->DialedList().isVisible());
    panel->Service().ShowLowBalanceOffer();  // the strip comes later, and still stays under the list
    const QRect strip = panel->Offer().geometry();
    ASSERT_TRUE(panel->Offer().isVisible());
    EXPECT_FALSE(strip.intersects(panel->NumberBox().geometry()));
    EXPECT_FALSE(strip.intersects(panel->StatusLabel().geometry()));
    for (int n = 0; n < 12; ++n) {
        EXPECT_FALSE(strip.intersects(panel->KeyButton(n)->geometry())) << "key " << n;
    }
    const QList<QObject*> order = panel->children();
    EXPECT_GT(order.indexOf(&panel->DialedList()), order.indexOf(&panel->Offer()));
    const QImage shot = panel->grab().toImage();
    EXPECT_EQ(testsupport::KeyColourPixels(shot), 0);
    Shot(*panel, "dial_panel_offer_and_list");
    panel->DialedList().ShowWindow(SW_HIDE);
    panel->Offer().ShowWindow(SW_HIDE);
}

// The number box writes with the thin number font (24 pixels, the lightest weight).
TEST_F(DialPanelUi, TheNumberBoxUsesTheThinNumberFont) {
    const QFont font = panel->NumberBox().font();
    EXPECT_EQ(font.pixelSize(), 24);
    EXPECT_LT(font.weight(), QFont::Normal);
}

// "StartVideo" in the dial box: the video window opens and the camera's preview fills its local
// picture; a peer's pictures, received by a stream on loopback, fill the other one.
TEST_F(DialPanelUi, StartVideoShowsTheCameraAndThePeerInTheVideoWindow) {
    panel->NumberBox().SetWindowText("StartVideo");
    QTest::keyClick(&panel->NumberBox(), Qt::Key_Return);
    VideoDisplay& window = panel->VideoWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.LocalWindow(), window.LocalPicture().Handle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.LocalPicture().Picture().FrameCount() > 2; }, 30000));

    const auto des = [](uint16_t port) {
        CMediaDes d;
        d.kind = e_media_video;
        d.direction = e_dir_sendrecv;
        d.address = htonl(0x7f000001u);
        d.port = port;
        d.videoFormats = {{e_video_h263, e_size_cif, 150}};
        return d;
    };
    const auto receivePort = static_cast<uint16_t>(testsupport::FreeUdpPort());
    CVideoStream peer;
    CVideoStream receiver;
    peer.SetCaptureDevice(TestCamera("ball"));
    peer.SetLocalMediaDes(des(static_cast<uint16_t>(testsupport::FreeUdpPort())));
    ASSERT_TRUE(peer.SetRemoteMediaDes(des(receivePort)));
    receiver.SetVideoAddressSource([&](uint32_t& a, uint16_t& p) {
        a = htonl(0x7f000001u);
        p = receivePort;
    });
    receiver.SetLocalMediaDes(des(receivePort));
    ASSERT_TRUE(receiver.SetRemoteMediaDes(peer.templateDes()));
    receiver.SetVideoWindows(0, window.RemoteWindow());
    ASSERT_EQ(receiver.StartRX(), 0);
    ASSERT_EQ(peer.StartTX(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.RemotePicture().Picture().FrameCount() > 10; }, 30000));
    const auto remote = window.RemotePicture().Picture().Latest();
    EXPECT_EQ(remote->width, 352);
    Shot(window, "video_window_preview_and_peer");
    peer.StopTX();
    receiver.StopRX();
}

// Without a camera the window opens and a box says so.
TEST_F(DialPanelUi, StartVideoWithoutACameraSaysSo) {
    cameras.clear();
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    panel->Service().StartVideoPreview();
    SetMessageBoxService(nullptr);
    EXPECT_TRUE(panel->VideoWindow().isVisible());
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, "No Video Device found");
    EXPECT_EQ(boxes.Requests()[0].caption, "error");
    EXPECT_EQ(panel->VideoWindow().LocalPicture().Picture().FrameCount(), 0u);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    testsupport::TempDir data;
    ::setenv("QUILLO_DATA_DIR", data.path().c_str(), 1);
    QApplication app(argc, argv);
    GetSharedResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

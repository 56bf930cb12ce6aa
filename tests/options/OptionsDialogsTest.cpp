// The options dialog (settings and the start-at-logon entry under a private XDG_CONFIG_HOME), the
// about box, and the audio device test's tone and level meter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "options/AudioTestSignals.h"
#include "options/CAbout.h"
#include "options/CAudioSettingDlg.h"
#include "options/SettingDlg.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CLabel.h"

namespace {

// Returns the whole file as bytes. If the file cannot be opened, nothing is streamed and the
// result is an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where a user clicks a check box or radio button: on its box.
QPoint IndicatorOf(const QWidget& button) {
    // The x of 6 pixels falls on the indicator at the widget's left edge, and the y is half its
    // height, so the click lands on the box itself rather than on the label.
    return QPoint(6, button.height() / 2);
}

// Opens the file for reading. The result is false when the file is missing or cannot be read.
bool Exists(const std::string& path) {
    return std::ifstream(path).good();
}

// Members are initialised in declaration order, so `dir_` exists before `config_` uses it to point
// XDG_CONFIG_HOME into the temporary folder. The autostart entry is then written there instead of
// into the user's configuration.
class SettingDlgTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    ScopedEnv config_{"XDG_CONFIG_HOME", dir_.File("config")};
    // The path of the autostart entry that SettingDlg::SetRunAtLogon writes and removes under the
    // redirected configuration folder.
    std::string Entry() const { return dir_.File("config") + "/autostart/quillo.desktop"; }
};

// Each row gives the stored state, the caller's call mode, which controls get clicked, and how the
// dialog ends. For example, "turn both off" starts with both options on and mode 1, clicks both
// check boxes but not the radio, and ends with OK, so both are stored off and the mode stays 1.
TEST_F(SettingDlgTest, OkStoresTheChoicesCancelAndCloseLeaveEverything) {
    enum Ending { kOk, kCancel, kClose };
    const struct {
        const char* name;
        bool autoRun, autoAdd;  // stored before
        int callMode;           // given by the caller
        bool clickAutoRun, clickAutoAdd, clickCallBack;
        Ending ending;
        bool wantAutoRun, wantAutoAdd;
        int wantCallMode;
    } cases[] = {
        {"turn both on, call-back", false, false, 0, true, true, true, kOk, true, true, 1},
        {"turn both off", true, true, 1, true, true, false, kOk, false, false, 1},
        {"unchanged OK", false, true, 1, false, false, false, kOk, false, true, 1},
        {"cancel after clicks", false, false, 0, true, true, true, kCancel, false, false, 0},
        {"close after clicks", true, false, 0, true, true, true, kClose, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(Entry().c_str());
        // The second test shows that passing false writes the entry and passing true removes it.
        // So this makes the file agree with a stored AutoRun of true before the dialog opens.
        if (c.autoRun) {
            SettingDlg::SetRunAtLogon(false);
        }
        PreferenceSetting settings(dir_.File("PRESET.DAT"));
        settings.AutoRun = c.autoRun;
        settings.AutoAddDialedNumber = c.autoAdd;
        SettingDlg dlg(c.callMode, settings);
        dlg.Create();
        EXPECT_EQ(dlg.AutoRunCheck().isChecked(), c.autoRun);
        EXPECT_EQ(dlg.AutoAddCheck().isChecked(), c.autoAdd);
        EXPECT_EQ(dlg.CallBackRadio().isChecked(), c.callMode == 1) << "opens with the caller's mode";
        if (c.ending == kOk && c.autoRun) {
            SaveScreenshot(dlg, "options_dialog");
        }
        if (c.clickAutoRun) {
            QTest::mouseClick(&dlg.AutoRunCheck(), Qt::LeftButton, {}, IndicatorOf(dlg.AutoRunCheck()));
        }
        if (c.clickAutoAdd) {
            QTest::mouseClick(&dlg.AutoAddCheck(), Qt::LeftButton, {}, IndicatorOf(dlg.AutoAddCheck()));
        }
        if (c.clickCallBack) {
            // Clicks whichever radio button is not already selected, so the mode flips: 0 becomes
            // 1 and 1 becomes 0.
            QRadioButton& other = c.callMode == 1 ? dlg.DirectCallRadio() : dlg.CallBackRadio();
            QTest::mouseClick(&other, Qt::LeftButton, {}, IndicatorOf(other));
        }
        switch (c.ending) {
            case kOk:
                dlg.OnOK();
                break;
            case kCancel:
                dlg.OnCancel();
                break;
            case kClose:
                dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED));
                break;
        }
        EXPECT_EQ(dlg.result(), c.ending == kOk ? IDOK : IDCANCEL);
        EXPECT_EQ(settings.AutoRun, c.wantAutoRun);
        EXPECT_EQ(settings.AutoAddDialedNumber, c.wantAutoAdd);
        // CallMode is only checked after OK; the cancel and close rows make no claim about it.
        if (c.ending == kOk) {
            EXPECT_EQ(dlg.CallMode(), c.wantCallMode);
        }
        EXPECT_EQ(Exists(Entry()), c.wantAutoRun);

        // What the program writes at its end reads back the same.
        ASSERT_TRUE(settings.SavePreferences());
        // A fresh object loads the file that SavePreferences just wrote, so this checks the round
        // trip through PRESET.DAT rather than the in-memory values.
        PreferenceSetting saved(dir_.File("PRESET.DAT"));
        ASSERT_TRUE(saved.LoadPreferences());
        EXPECT_EQ(saved.AutoRun, c.wantAutoRun);
        EXPECT_EQ(saved.AutoAddDialedNumber, c.wantAutoAdd);
    }
}

TEST_F(SettingDlgTest, TheEntryQuotesTheProgramPathAndRemovingAMissingEntryIsQuiet) {
    // The program path contains a space, so its Exec line is valid only if the path is quoted.
    SettingDlg::SetRunAtLogon(false, "/opt/my apps/quillo");
    const std::string entry = ReadFile(Entry());
    EXPECT_NE(entry.find("\nExec=\"/opt/my apps/quillo\"\n"), std::string::npos) << entry;
    SettingDlg::SetRunAtLogon(true);
    EXPECT_FALSE(Exists(Entry()));
    // Removing an entry that is already gone must neither fail nor create anything.
    SettingDlg::SetRunAtLogon(true);  // nothing there: nothing happens
    EXPECT_FALSE(Exists(Entry()));
}

TEST(CAboutTest, ShowsVersionLinkAndAgreementThatTypingCannotChange) {
    CAbout about("http://127.0.0.1:8085");
    about.Create();
    EXPECT_EQ(about.VersionText(), std::string("Quillo 版本信息： ") + kProgramVersion);
    // rfind with a start position of 0 only matches at the beginning, so a result of 0 means the
    // text starts with this prefix.
    EXPECT_EQ(about.LinkText().rfind("官网: ", 0), 0u);
    const std::string agreement = about.AgreementText();
    ASSERT_GT(agreement.size(), 200u) << "the agreement resource is shown";
    about.AgreementBox().setFocus();
    // Typing into the agreement box must leave its text unchanged, that is, the box accepts no
    // input.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&about.AgreementBox(), &key);
    EXPECT_EQ(about.AgreementText(), agreement);
    SaveScreenshot(about, "about_box");
    // The link sits on the dialog's white area: no band of button colour behind its text.
    const QImage shot = about.grab().toImage();
    QRect link;
    // Finds the link label by its text. If several labels match, the last one wins.
    for (QWidget* child : about.findChildren<QWidget*>()) {
        const auto* label = dynamic_cast<const CLabel*>(child);  // CLabel has no meta-object of its own
        if (label && label->GetWindowText() == about.LinkText()) {
            link = child->geometry();
        }
    }
    ASSERT_FALSE(link.isEmpty());
    // Samples the rendered dialog one pixel inside the label's right edge, at its vertical centre.
    // That spot must show the dialog's white, not a button-coloured background.
    EXPECT_EQ(shot.pixelColor(link.right() - 1, link.center().y()), QColor(Qt::white));
    about.SendMessage(WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED));
    EXPECT_EQ(about.result(), IDCANCEL);
}

TEST(AudioTestSignals, TheToneIsTwoSquareWavesThenSilence) {
    const std::vector<std::uint8_t> tone = audiotest::MakeTestTone();
    ASSERT_EQ(tone.size(), 22050u);
    const struct {
        std::size_t at;
        std::uint8_t value;
    } cases[] = {
        {0, 50},     {7, 50},      {8, 130},     {15, 130},  {16, 50},   // period 16
        {400, 50},   {403, 50},    {404, 130},   {407, 130}, {408, 50},  // period 8
        {600, 130},  {608, 50},  // the sample number, not its place in the period, picks the level
        {11024, 50}, {11025, 128}, {22049, 128},  // silence after the tone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tone[c.at], c.value) << c.at;
    }
    for (std::size_t i = 11025; i < tone.size(); ++i) {
        ASSERT_EQ(tone[i], 128) << i;
    }
}

// The meter follows the loudness of what the microphone hears: silence and a constant offset
// read 0 wherever they sit, and the bar rises with the amplitude, 20 dB for every tenfold.
TEST(AudioTestSignals, TheMeterRisesWithTheSound) {
    // A square wave that switches between middle minus and middle plus the amplitude every 8
    // samples, clamped to 0..255. For example, square(128) gives 0 and 255, since 256 is clamped.
    const auto square = [](int amplitude, int middle = 128) {
        std::vector<std::uint8_t> block(2048);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<std::uint8_t>(
                std::clamp((i / 8) % 2 ? middle + amplitude : middle - amplitude, 0, 255));
        }
        return block;
    };
    const auto hover = [] {  // a silent microphone: the last bit flickers
        std::vector<std::uint8_t> block(2048);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = (i % 2) ? 128 : 127;
        }
        return block;
    };
    // The expected levels fit a bar with 100 at full scale and 2.5 points per dB below it. For
    // example, amplitude 13 is about 19.9 dB below 128, giving 100 - 49.7 ≈ 50; amplitude 1 is
    // about 42 dB below, which is under the bar's 40 dB and so reads 0. The constant rows read 0,
    // so the level follows the variation in the block, not its distance from 128.
    const struct {
        const char* name;
        std::vector<std::uint8_t> block;
        int level;
    } cases[] = {
        {"digital silence", std::vector<std::uint8_t>(2048, 128), 0},
        {"a silent microphone", hover(), 0},
        {"a constant offset above the middle", std::vector<std::uint8_t>(2048, 200), 0},
        {"a constant offset below the middle", std::vector<std::uint8_t>(2048, 20), 0},
        {"a 40 dB quieter tone", square(1), 0},
        {"a 20 dB quieter tone", square(13), 50},
        {"a 6 dB quieter tone", square(64), 85},
        {"a full-scale tone", square(128), 100},
        {"a loud tone off the middle", square(60, 70), 84},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(audiotest::BlockLevel(c.block.data(), c.block.size()), c.level) << c.name;
    }
    int last = -1;
    // Seven blocks, with amplitudes 2, 4, … 128, each of which must read strictly higher than the
    // one before.
    for (int amplitude = 2; amplitude <= 128; amplitude *= 2) {
        const std::vector<std::uint8_t> block = square(amplitude);
        const int level = audiotest::BlockLevel(block.data(), block.size());
        EXPECT_GT(level, last) << "amplitude " << amplitude;
        last = level;
    }
    EXPECT_EQ(audiotest::BlockLevel(nullptr, 0), 0);
}

TEST(AudioTestSignals, TheFirstEntryIsTheDefaultDevice) {
    const struct {
        int entry;
        std::size_t count;
        int id;
    } cases[] = {{0, 3, -1}, {1, 3, 0}, {3, 3, 2}, {4, 3, -1}, {-1, 3, -1}, {1, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(audiotest::DeviceIdOfEntry(c.entry, c.count), c.id) << c.entry;
    }
}

TEST(CAudioSettingDlgTest, WithoutASoundServerItSaysSoAndKeepsTheDefaults) {
    // Points the client at a socket that cannot exist, so no sound server is reachable. The dialog
    // then shows a notice, each list holds only the default entry, and both ids stay -1.
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/quillo-test-socket");
    CAudioSettingDlg dlg;
    dlg.Create();
    EXPECT_FALSE(dlg.NoticeText().empty());
    EXPECT_EQ(dlg.PlaybackList().count(), 1);
    EXPECT_EQ(dlg.RecordList().count(), 1);
    EXPECT_FALSE(dlg.MeterShown());
    dlg.OnOK();
    EXPECT_EQ(dlg.playbackDevice, -1);
    EXPECT_EQ(dlg.recordDevice, -1);
    SaveScreenshot(dlg, "audio_test_no_server");
}

}  // namespace

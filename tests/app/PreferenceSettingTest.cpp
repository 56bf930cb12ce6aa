// The settings file: first start, defaults, the order keys are written in, the credential forms,
// golden bytes, and the SIP server address.
#include "app/PreferenceSetting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>

#include "Common/TextConversion.h"
#include "app/CredentialCipher.h"
#include "app/LineBreakEscape.h"
#include "tests/support/PeerProcess.h"

namespace {

// Google Test builds a new fixture for each test, so each test gets its own folder and its own
// PRESET.DAT path inside it.
class Settings : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // This must be declared after dir because members are set up in declaration order, and path is
    // built from dir.
    std::string path = dir.File("PRESET.DAT");

    std::string Read() const { return testsupport::ReadTextFile(path); }
    // Reads the file back through a second object, so a test checks what was written to disk
    // rather than the fields still held by the object that saved it.
    PreferenceSetting Reloaded() const {
        PreferenceSetting loaded(path);
        loaded.LoadPreferences();
        return loaded;
    }
};

// The classic stored form, made by hand: ciphertext of 48 bytes up to its first zero, escaped.
std::string ClassicForm(const std::string& gbkCredential) {
    // The buffers are zero-filled past the 48 bytes handed to Run. The cipher text therefore ends
    // at its first zero, or at byte 48 at the latest, when EscapeLineBreaks reads it as a C
    // string.
    std::uint8_t plain[64] = {};
    std::uint8_t cipher[64] = {};
    // This is a raw byte cut: a 60-byte credential keeps its first 48 bytes, even if that splits a
    // character.
    std::memcpy(plain, gbkCredential.data(), std::min<std::size_t>(gbkCredential.size(), 48));
    CredentialCipher().Run(plain, cipher, false, 48);
    std::string escaped;
    // As the LineBreakEscape test shows, CR becomes "%@**" and LF becomes "%@*!", so the stored
    // value stays on one line of the file.
    EscapeLineBreaks(escaped, reinterpret_cast<const char*>(cipher));
    return escaped;
}

// Constructing the object alone creates the file, before any load or save.
TEST_F(Settings, FirstStartCreatesAPrivateEmptyFileAndUsesTheDefaults) {
    PreferenceSetting settings(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // Masking with 0777 keeps only the permission bits; 0600 means the owner can read and write,
    // and nobody else can.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(settings.LoadPreferences());
    // The in-memory city is UTF-8 text. The expected file below holds its GBK bytes instead, so
    // saving converts the encoding.
    EXPECT_EQ(settings.city, "深圳");
    EXPECT_EQ(settings.T1, 1000);
    EXPECT_TRUE(settings.StunOption);
    EXPECT_TRUE(settings.AutoAddDialedNumber);
    EXPECT_TRUE(settings.CallType);
    EXPECT_FALSE(settings.AutoRun);
    EXPECT_FALSE(settings.HasUserName);
    EXPECT_EQ(settings.ProgramVersion, "2.0.112.1810");
    EXPECT_EQ(settings.LocalSipPort, 5060);
    EXPECT_EQ(settings.AudioPort, 22000);
    EXPECT_EQ(settings.VideoPort, 18000);
    EXPECT_EQ(settings.StunPort, 3478);

    // The ports checked above appear nowhere in the expected bytes, so a save with the defaults
    // does not write them.
    ASSERT_TRUE(settings.SavePreferences());
    // Each new key goes directly below the section line, so the file lists them in reverse; the
    // file is GBK bytes with CR LF line ends, and "SUPER_HTTP_SEVER" is never written.
    EXPECT_EQ(Read(),
              " [SETTINGS]\r\n AutoRun=0\r\n CallType=1\r\n AutoAddDialedNumber=1\r\n StunOption=1\r\n"
              " T1=1000\r\n Password=\r\n UserName=\r\n CellPhone=\r\n city=\xC9\xEE\xDB\xDA\r\n"
              " Version=2.0.112.1810\r\n");
}

TEST_F(Settings, ExistingFilesAreMadePrivate) {
    // The file already exists with mode 0644, so the constructor has to tighten the mode of an
    // existing file, not only set it on a new one.
    testsupport::WriteTextFile(path, "");
    ::chmod(path.c_str(), 0644);
    PreferenceSetting settings(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Settings, GoldenBytesOfAWrittenFile) {
    PreferenceSetting settings(path);
    settings.LoadPreferences();
    settings.CellPhone = "13800138000";
    settings.HasCellPhone = 1;
    settings.UserName = "quillo_user";
    settings.HasUserName = true;
    settings.Password = "s3cret!";
    settings.RememberPassword = true;
    // The city starts with "一", whose GBK bytes are also well-formed UTF-8, so the round trip
    // cannot pass by treating the stored bytes as UTF-8.
    settings.city = "一北京";
    settings.T1 = 500;
    settings.StunOption = false;
    settings.AutoRun = true;
    ASSERT_TRUE(settings.SavePreferences());
    // The file is compared byte for byte. The check below makes a golden file that reads as empty
    // fail the test, instead of being compared.
    const std::string golden =
        testsupport::ReadTextFile(QUILLO_SOURCE_DIR "/tests/app/data/PRESET.DAT.golden");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Read(), golden);

    // The credentials come back as plain text from their enciphered stored form.
    const PreferenceSetting loaded = Reloaded();
    EXPECT_EQ(loaded.CellPhone, "13800138000");
    EXPECT_EQ(loaded.UserName, "quillo_user");
    EXPECT_EQ(loaded.Password, "s3cret!");
    EXPECT_EQ(loaded.HasCellPhone, 1);
    EXPECT_TRUE(loaded.HasUserName);
    EXPECT_TRUE(loaded.RememberPassword);
    EXPECT_EQ(loaded.city, "一北京");
    EXPECT_EQ(loaded.T1, 500);
    EXPECT_FALSE(loaded.StunOption);
    EXPECT_TRUE(loaded.AutoRun);
}

TEST_F(Settings, EveryCredentialComesBack) {
    // Printable ASCII with blanks and tabs (which the line trimming would eat at the end of a
    // classic value), and Chinese text, up to and beyond the 48-byte limit.
    std::mt19937 random(2024);
    const std::string ascii =
        " \tabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&()*+,-./:;<=>?@[]^_{|}~";
    // "一" is D2 BB in GBK, which is also well-formed UTF-8.
    const char* chinese[] = {"中", "文", "密", "一", "码", "深", "圳", "，"};
    int hexForms = 0;
    int classicForms = 0;
    for (int round = 0; round < 600; ++round) {
        std::string credential;
        // Each piece is one ASCII byte or one Chinese character of two GBK bytes. For example, 30
        // Chinese pieces make 60 GBK bytes, which go past the 48-byte limit.
        const int length = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) {
            if (random() % 4 == 0) {
                credential += chinese[random() % 8];
            } else {
                credential += ascii[random() % ascii.size()];
            }
        }
        // A new object is made on the same path each round, so each round saves over the previous
        // round's file.
        PreferenceSetting settings(path);
        settings.Password = credential;
        settings.RememberPassword = true;
        ASSERT_TRUE(settings.SavePreferences());
        // What comes back is the credential cut to 48 GBK bytes, not the whole credential.
        const std::string expected = TruncateToGbkBytes(credential, 48);
        ASSERT_EQ(Reloaded().Password, expected) << "round " << round;
        // The stored form starts with "!DES3!" when the hex form was chosen; any other form counts
        // as classic.
        const std::string stored = settings.EncipherCredential(credential);
        (stored.rfind("!DES3!", 0) == 0 ? hexForms : classicForms)++;
    }
    // Both forms were needed: the classic one cannot carry some ciphertexts.
    EXPECT_GT(hexForms, 0);
    // The classic form stays the usual one; the hex form is used only for a minority of
    // credentials.
    EXPECT_GT(classicForms, hexForms);
}

TEST_F(Settings, TheClassicFormIsReadAndLineBreaksAreEscaped) {
    // A credential whose ciphertext holds CR or LF (and no zero byte) in the classic form.
    std::mt19937 random(99);
    std::string withBreak;
    // The search looks for a credential whose classic form holds an escaped line break and does
    // not end in a blank or tab, which trimming would remove. EncipherCredential itself must also
    // choose the classic form for it, so the hand-written file matches what the program writes.
    for (int i = 0; i < 100000 && withBreak.empty(); ++i) {
        const std::string candidate = "user" + std::to_string(random());
        const std::string form = ClassicForm(candidate);
        if (form.find("%@*") != std::string::npos && form.back() != ' ' && form.back() != '\t' &&
            PreferenceSetting(path).EncipherCredential(candidate) == form) {
            withBreak = candidate;
        }
    }
    // If no candidate was found, the test stops here instead of checking nothing.
    ASSERT_FALSE(withBreak.empty());
    // This hand-written file has no leading blanks before its keys and no Password key.
    testsupport::WriteTextFile(path, "[SETTINGS]\r\nUserName=" + ClassicForm(withBreak) +
                                         "\r\nCellPhone=" + ClassicForm("13800138000") + "\r\n");
    const PreferenceSetting loaded = Reloaded();
    EXPECT_EQ(loaded.UserName, withBreak);
    EXPECT_TRUE(loaded.HasUserName);
    EXPECT_EQ(loaded.CellPhone, "13800138000");
    EXPECT_EQ(loaded.HasCellPhone, 1);
    EXPECT_FALSE(loaded.RememberPassword);
}

TEST_F(Settings, LongCredentialsAreCutAndForgottenOnesStoredEmpty) {
    PreferenceSetting settings(path);
    // This password is 49 bytes and is not remembered, so it is stored empty, as the check on "
    // Password=\r\n" shows.
    settings.Password = std::string(49, 'p');
    settings.RememberPassword = false;
    // 47 bytes plus 2 GBK bytes make 49. Cutting at 48 would split "中", so the whole character is
    // dropped and 47 bytes remain.
    settings.UserName = std::string(47, 'u') + "中";  // 49 GBK bytes: the whole character goes
    settings.HasUserName = true;
    ASSERT_TRUE(settings.SavePreferences());
    EXPECT_NE(Read().find(" Password=\r\n"), std::string::npos);
    PreferenceSetting loaded = Reloaded();
    EXPECT_EQ(loaded.Password, "");
    EXPECT_FALSE(loaded.RememberPassword);
    EXPECT_EQ(loaded.UserName, std::string(47, 'u'));

    // The same object is saved again, now remembering the password: the 49 'p's are cut to 48.
    settings.RememberPassword = true;
    ASSERT_TRUE(settings.SavePreferences());
    EXPECT_EQ(Reloaded().Password, std::string(48, 'p'));
}

TEST_F(Settings, AnotherKeyReadsOnlyItsOwnCredentials) {
    PreferenceSetting settings(path);
    // Reloaded uses the default key, so it cannot read this user name back. CredentialKey has to
    // be set before LoadPreferences, as sameKey does below.
    settings.CredentialKey = "AnotherKey";
    settings.UserName = "someone";
    settings.HasUserName = true;
    ASSERT_TRUE(settings.SavePreferences());
    EXPECT_NE(Reloaded().UserName, "someone");
    PreferenceSetting sameKey(path);
    sameKey.CredentialKey = "AnotherKey";
    sameKey.LoadPreferences();
    EXPECT_EQ(sameKey.UserName, "someone");
}

TEST_F(Settings, SavingWithoutTheFileWritesNothing) {
    PreferenceSetting settings(path);
    // The file is removed after the constructor created it; SavePreferences then fails and does
    // not create the file again.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_FALSE(settings.SavePreferences());
    struct stat st {};
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

// "abc" is not a number, so T1 keeps 1000. "yes" is not accepted, so StunOption keeps true. "0"
// reads as false. SUPER_HTTP_SEVER is read even though a save never writes it.
TEST_F(Settings, OddValuesTakeTheDefaults) {
    testsupport::WriteTextFile(path,
                               "[SETTINGS]\r\nT1=abc\r\nStunOption=yes\r\nCallType=0\r\nUserName=\r\n"
                               "SUPER_HTTP_SEVER=http://127.0.0.1:8080/gprs/mc.asp\r\n");
    const PreferenceSetting loaded = Reloaded();
    EXPECT_EQ(loaded.T1, 1000);
    EXPECT_TRUE(loaded.StunOption);
    EXPECT_FALSE(loaded.CallType);
    EXPECT_EQ(loaded.UserName, "");
    EXPECT_EQ(loaded.SUPER_HTTP_SEVER, "http://127.0.0.1:8080/gprs/mc.asp");
}

// A damaged file is kept aside before the defaults replace it; an empty one or one of comments
// only is no damage, and nothing is kept aside for it.
TEST_F(Settings, DamagedFilesAreKeptAsideBeforeTheDefaultsAreWritten) {
    struct Case {
        std::string text;
        bool damaged;
    };
    const std::string good = "[SETTINGS]\r\nT1=500\r\ncity=x\r\n";
    // Passing a length to the string constructor keeps the embedded zero byte, which a plain C
    // string would end at. A file whose only section is not [SETTINGS] counts as damaged.
    const Case cases[] = {
        {"", false},
        {"; written by hand\r\n", false},
        {good, false},
        {std::string("[SETTINGS]\r\nT1=5\0\x01\x02\r\n", 18), true},
        {"\x89PNG\r\n\x1a\n\x13\x37 binary garbage", true},
        {"[SETTINGS]\r\nT1=500\r\nAutoAddDial", true},  // cut off in a key
        {"[OTHER]\r\nT1=500\r\n", true},
    };
    for (const Case& c : cases) {
        ::unlink((path + ".bad").c_str());
        testsupport::WriteTextFile(path, c.text);
        PreferenceSetting settings(path);
        EXPECT_EQ(settings.LoadPreferences(), !c.damaged) << c.text;
        struct stat st {};
        if (!c.damaged) {
            EXPECT_NE(::stat((path + ".bad").c_str(), &st), 0) << c.text;
            // Loading an undamaged file leaves its bytes untouched.
            EXPECT_EQ(Read(), c.text);
            continue;
        }
        // The .bad copy holds the original bytes exactly and gets the same private mode as the
        // settings file.
        EXPECT_EQ(testsupport::ReadTextFile(path + ".bad"), c.text);
        ASSERT_EQ(::stat((path + ".bad").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(settings.T1, 1000) << c.text;
        // The file now holds the defaults alone, and reads as such.
        const PreferenceSetting reloaded = Reloaded();
        // No trace of the cut-off key remains; the file starts with the defaults' first lines.
        EXPECT_EQ(Read().find("AutoAddDial\r"), std::string::npos);
        EXPECT_EQ(Read().rfind(" [SETTINGS]\r\n AutoRun=0\r\n", 0), 0u) << Read();
        EXPECT_EQ(reloaded.T1, 1000);
        EXPECT_EQ(reloaded.city, "深圳");
    }
    // After the loop, a good file is read for its own values, not replaced by the defaults.
    testsupport::WriteTextFile(path, good);
    EXPECT_EQ(Reloaded().T1, 500);
}

TEST(SipServerAddress, ServerTexts) {
    struct Case {
        const char* text;
        bool changed;
        const char* address;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"10.0.0.1:5061", true, "10.0.0.1", 5061},
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"localhost:5080", true, "127.0.0.1", 5080},
        {"10.0.0.1", false, "", 5060},
        {"10.0.0.1:", false, "", 5060},
        {"10.0.0.1:50x", false, "", 5060},
        {"10.0.0.1:70000", false, "", 5060},
        {"10.0.0.1:-1", false, "", 5060},
        {":5061", true, "0.0.0.0", 5061},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps one case's file from carrying over into the next.
        testsupport::TempDir dir;
        PreferenceSetting settings(dir.File("PRESET.DAT"));
        EXPECT_EQ(settings.SetSipServerAddress(c.text), c.changed) << c.text;
        EXPECT_EQ(settings.SipServerIp, c.address) << c.text;
        EXPECT_EQ(settings.SipDomain, c.address) << c.text;
        EXPECT_EQ(settings.StunServer, c.address) << c.text;
        EXPECT_EQ(settings.SipServerPort, c.port) << c.text;
    }
}

TEST(LineBreakEscape, EscapesAndRestores) {
    std::string escaped;
    EscapeLineBreaks(escaped, "a\rb\nc\r\n");
    // "c\r\n" becomes "c%@**%@*!": each line break is escaped on its own, in order.
    EXPECT_EQ(escaped, "a%@**b%@*!c%@**%@*!");
    std::string restored;
    UnescapeLineBreaks(restored, escaped);
    EXPECT_EQ(restored, "a\rb\nc\r\n");
    std::string text = "aaa";
    // A replacement that contains the text it replaces leaves the string as it was.
    ReplaceAll(text, "a", "ba");  // would never end: left alone
    EXPECT_EQ(text, "aaa");
    // "aaa" becomes "ba": the first "aa" is replaced by "b", and the remaining "a" has no match.
    ReplaceAll(text, "aa", "b");
    EXPECT_EQ(text, "ba");
}

}  // namespace

// vCard files of each version through libvformat, the phone each import takes, and the two
// address-book imports (their boxes, their add requests, one Outlook Express run at a time).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <tuple>

#include "app/MessageBoxService.h"
#include "phonebook/model/VCardImport.h"
#include "tests/support/PeerProcess.h"

namespace {

const char* kCards =
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=B8=89\r\n"
    "TEL;HOME:010-1\r\nTEL;CELL:13800000001\r\nEMAIL;INTERNET:zhang@b.cn\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "FN;CHARSET=GBK;ENCODING=QUOTED-PRINTABLE:=C0=EE=CB=C4\r\n"
    "TEL;WORK:020-2\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n  Lee\r\n"
    "TEL;TYPE=WORK,VOICE:+86 10 1234\r\nTEL;TYPE=home:555\r\nEMAIL;TYPE=INTERNET:ann@x.org\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob\r\nTEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-0100\r\n"
    "EMAIL:bob@y.com\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Phone\r\nEMAIL:np@z.com\r\nEND:VCARD\r\n";

TEST(VCardImportTest, EachVersionGivesNameMailAndThePhoneChosen) {
    std::vector<VCardContact> cards;
    ASSERT_TRUE(ReadVCards(kCards, cards));
    ASSERT_EQ(cards.size(), 5u);
    const struct {
        const char* name;
        const char* email;
        const char* phone;
    } expected[] = {{"张三", "zhang@b.cn", "13800000001"},
                    {"李四", "", "020-2"},
                    {"Ann Lee", "ann@x.org", "555"},
                    {"Bob", "bob@y.com", "+1-555-0100"},
                    {"No Phone", "np@z.com", ""}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cards[i].name, expected[i].name) << i;
        EXPECT_EQ(cards[i].email, expected[i].email) << i;
        EXPECT_EQ(cards[i].Phone(), expected[i].phone) << i;
    }
    const ContactGroupRecord withMail = ContactsWithPhone(cards, true);
    const ContactGroupRecord without = ContactsWithPhone(cards, false);
    EXPECT_EQ(withMail.grpid, 0);
    ASSERT_EQ(withMail.cons.size(), 4u);
    EXPECT_EQ(withMail.cons[0].email, "zhang@b.cn");
    ASSERT_EQ(without.cons.size(), 4u);
    EXPECT_EQ(without.cons[0].email, "");
}

TEST(VCardImportTest, DamagedAndForeignTextGivesNoCard) {
    for (const char* text :
         {"", "not a card", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "BEGIN:VCARD\r\nFN:x"}) {
        std::vector<VCardContact> cards;
        EXPECT_FALSE(ReadVCards(text, cards) && !cards.empty() && !cards[0].Phone().empty()) << text;
    }
}

bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class AddressBookImportTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessageBoxService(&boxes); }
    void TearDown() override { SetMessageBoxService(nullptr); }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir.File(name), std::ios::binary) << text;
        return dir.File(name);
    }
    testsupport::TempDir dir;
    RecordingMessageBoxService boxes;
};

// The Outlook import says what it did every time: how many it took, how many the book held, and
// how many cards it could not use (no phone, or not readable at all).
TEST_F(AddressBookImportTest, OutlookImportSaysWhatItTookAndWhatItSkipped) {
    std::vector<std::vector<ContactGroupRecord>> sent;
    const AddContactsRequest add = [&](const std::vector<ContactGroupRecord>& g) { sent.push_back(g); };
    // The third card holds no content line the reader accepts: it is counted, not silently lost.
    const std::string damaged = std::string(kCards) + "BEGIN:VCARD\r\n;;;\r\nEND:VCARD\r\n";
    const struct {
        const char* what;
        std::string text;  // written as the file; "" for a missing file
        ContactKeys known;
        bool ok;
        std::size_t sentContacts;  // 0: no request
        std::string box;
        unsigned icon;
    } cases[] = {
        {"a card without phone",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\nEND:VCARD\r\n",
         {},
         true,
         0,
         "没有导入新的联系人，1条记录未能导入。",
         MB_ICONWARNING},
        {"a missing file", "", {}, false, 0, kNoVCardText, MB_ICONERROR},
        {"not a vCard", "hello", {}, false, 0, kNoVCardText, MB_ICONERROR},
        {"four with phones, one without",
         kCards,
         {},
         true,
         4,
         "导入成功! 共导入4个联系人，1条记录未能导入。",
         MB_ICONWARNING},
        {"two already in the book",
         kCards,
         {{"张三", "13800000001"}, {"Bob", "+1-555-0100"}},
         true,
         2,
         "导入成功! 共导入2个联系人，2个已在通讯录中，未重复导入，1条记录未能导入。",
         MB_ICONWARNING},
        {"an unreadable card",
         damaged,
         {},
         true,
         4,
         "导入成功! 共导入4个联系人，2条记录未能导入。",
         MB_ICONWARNING},
    };
    int n = 0;
    for (const auto& c : cases) {
        sent.clear();
        RecordingMessageBoxService seen;
        SetMessageBoxService(&seen);
        const std::string path =
            c.text.empty() ? dir.File("missing.vcf") : Write("c" + std::to_string(n++) + ".vcf", c.text);
        EXPECT_EQ(ImportOutlookContacts(path, add, c.known), c.ok) << c.what;
        ASSERT_EQ(seen.Requests().size(), 1u) << c.what;
        EXPECT_EQ(seen.Requests()[0].text, c.box) << c.what;
        EXPECT_EQ(seen.Requests()[0].caption, "Quillo") << c.what;
        EXPECT_EQ(seen.Requests()[0].style & MB_ICONMASK, c.icon) << c.what;
        if (c.sentContacts == 0) {
            EXPECT_TRUE(sent.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.what;
        ASSERT_EQ(sent[0].size(), 1u) << c.what;
        EXPECT_EQ(sent[0][0].grpid, 0) << c.what;
        EXPECT_EQ(sent[0][0].cons.size(), c.sentContacts) << c.what;
        for (const ContactRecord& r : sent[0][0].cons) {
            EXPECT_TRUE(r.email.empty()) << c.what;
        }
    }
    SetMessageBoxService(&boxes);
}

TEST_F(AddressBookImportTest, OutlookExpressSecondStartStopsTheFirstWhichSendsNothing) {
    std::mutex lock;
    std::vector<std::vector<ContactGroupRecord>> sent;
    std::vector<std::function<void()>> posted;
    VCardImportWorker importer(
        [&](const std::vector<ContactGroupRecord>& g) {
            std::lock_guard<std::mutex> hold(lock);
            sent.push_back(g);
        },
        [&](std::function<void()> f) {
            std::lock_guard<std::mutex> hold(lock);
            posted.push_back(std::move(f));
        });
    std::atomic<int> runs{0};
    std::atomic<bool> firstHeld{false};
    // The first run is held after reading until it is told to stop.
    importer.SetCheckpoint([&](const std::atomic<bool>& stopped) {
        if (runs++ != 0) {
            return;
        }
        firstHeld = true;
        WaitUntil([&] { return stopped.load(); });
    });
    const std::string path = Write("oe.vcf", kCards);
    importer.Start(path);
    ASSERT_TRUE(WaitUntil([&] { return firstHeld.load(); }));
    importer.Start(path, {{"Bob", "+1-555-0100"}});
    importer.Wait();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0][0].cons.size(), 3u) << "the contact the book holds is not sent again";
    EXPECT_EQ(sent[0][0].cons[0].email, "zhang@b.cn");
    // The second run's progress, its end and its summary, posted to the UI thread; the stopped
    // first run posted its progress only.
    std::vector<std::string> told;
    importer.SetListener([&](int done, int total, bool finished) {
        told.push_back(std::to_string(done) + "/" + std::to_string(total) + (finished ? " end" : ""));
    });
    EXPECT_TRUE(boxes.Requests().empty());
    for (auto& task : posted) {
        task();
    }
    EXPECT_EQ(told, (std::vector<std::string>{"5/5", "5/5", "0/0 end"}));
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text,
              "导入成功! 共导入3个联系人，1个已在通讯录中，未重复导入，1条记录未能导入。");
    posted.clear();

    // An unreadable file: the box is posted, shown only when the UI thread runs it.
    importer.Start(dir.File("missing.vcf"));
    importer.Wait();
    EXPECT_EQ(boxes.Requests().size(), 1u);
    for (auto& task : posted) {
        task();
    }
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[1].text, kOutlookExpressFailure);
    EXPECT_EQ(boxes.Requests()[1].caption, "Quillo 提示");
}

}  // namespace

namespace {

// Files that crashed libvformat: a line starting with ";", dots in parameters, unbalanced BEGIN
// and END, a soft break outside quoted-printable (the filter keeps these from it), a bare CHARSET
// parameter, a fold after a property named QUOTED-PRINTABLE (the library runs in a child process,
// so even what the filter lets through cannot take the program down).
TEST(VCardImportTest, FilesThatCrashedTheLibraryAreRead) {
    for (int i = 0; i <= 5; ++i) {
        const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/fuzz/corpus/vcard/regression_" +
                                 std::to_string(i) + ".vcf";
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<VCardContact> cards;
        ReadVCards(text, cards);
        for (const VCardContact& card : cards) {
            EXPECT_LE(card.name.size(), text.size());
        }
    }
    // The reader still reads after a file that crashed the parser.
    std::vector<VCardContact> cards;
    ASSERT_TRUE(
        ReadVCards("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;TYPE=CELL:555\r\nEND:VCARD\r\n", cards));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].Phone(), "555");
}

}  // namespace

namespace {

// Hostile files end within the limit with a clear message and send nothing they should not: a file
// of 40,000 cards, a 1 MB line (the parser's time grows with the square of a line's length), binary
// junk, a file beyond the size bound. Each import runs apart with a generous deadline, so that a
// hang fails the test instead of stopping the run.
TEST(VCardImportTest, HostileFilesEndWithinTheLimit) {
    testsupport::TempDir dir;
    std::string manyCards;
    for (int i = 0; i < 40000; ++i) {
        manyCards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P" + std::to_string(i) + "\r\nTEL;TYPE=CELL:1" +
                     std::to_string(i) + "\r\nPHOTO;ENCODING=b:" + std::string(200, 'A') +
                     "\r\nEND:VCARD\r\n";
    }
    const std::string good = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;TYPE=CELL:555\r\nEND:VCARD\r\n";
    std::string junk;
    for (unsigned i = 0; i < 1u << 20; ++i) {
        junk += static_cast<char>((i * 7919u) >> 3);
    }
    const struct {
        const char* what;
        std::string text;
        VCardReadStatus status;
        std::size_t sent;
        int skipped;
    } cases[] = {
        {"40,000 cards", manyCards, VCardReadStatus::kRead, 40000, 0},
        {"a 1 MB name line",
         "BEGIN:VCARD\r\nFN:" + std::string(1 << 20, 'x') + "\r\nTEL:1\r\nEND:VCARD\r\n" + good,
         VCardReadStatus::kRead, 1, 1},
        {"a 1 MB folded line",
         "BEGIN:VCARD\r\nFN:a\r\n" + std::string(1 << 20, ' ') + "\r\nTEL:1\r\nEND:VCARD\r\n" + good,
         VCardReadStatus::kRead, 1, 1},
        {"a 1 MB photo line",
         "BEGIN:VCARD\r\nFN:Bo\r\nPHOTO:" + std::string(1 << 20, 'A') +
             "\r\nTEL;TYPE=CELL:2\r\nEND:VCARD\r\n",
         VCardReadStatus::kRead, 1, 0},
        {"binary junk", junk, VCardReadStatus::kNoCard, 0, 0},
        {"beyond the size bound", std::string(kMaxVCardFileBytes + 1, '\n'), VCardReadStatus::kTooLarge, 0,
         0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.File("h" + std::to_string(n++) + ".vcf");
        std::ofstream(path, std::ios::binary) << c.text;
        auto run = std::async(std::launch::async, [&] {
            ContactGroupRecord group;
            ImportCounts counts;
            const VCardReadStatus status = ReadVCardImport(path, false, {}, group, counts);
            return std::make_tuple(status, group.cons.size(), counts.skipped);
        });
        // Only a guard against a hang: under ThreadSanitizer on a busy machine the 11 MB file takes
        // a minute and more.
        ASSERT_EQ(run.wait_for(std::chrono::seconds(300)), std::future_status::ready) << c.what << " hangs";
        const auto [status, sent, skipped] = run.get();
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(sent, c.sent) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
}

// The time limit and a cancel end the read with their own status; the boxes say what happened.
TEST(VCardImportTest, TimeLimitAndCancelEndTheRead) {
    const std::string text = "BEGIN:VCARD\r\nFN:Ann\r\nTEL:555\r\nEND:VCARD\r\n";
    std::vector<VCardContact> cards;
    VCardReadControl late;
    late.timeLimit = std::chrono::seconds(0);
    EXPECT_EQ(ReadVCards(text, cards, late), VCardReadStatus::kTimedOut);
    std::atomic<bool> cancelled{true};
    VCardReadControl cancel;
    cancel.cancelled = &cancelled;
    EXPECT_EQ(ReadVCards(text, cards, cancel), VCardReadStatus::kCancelled);
    EXPECT_TRUE(cards.empty());
    EXPECT_EQ(VCardFailureText(VCardReadStatus::kTimedOut, kNoVCardText), kVCardTimedOutText);
    EXPECT_EQ(VCardFailureText(VCardReadStatus::kTooLarge, kNoVCardText), kVCardTooLargeText);
    EXPECT_EQ(VCardFailureText(VCardReadStatus::kNoCard, kNoVCardText), kNoVCardText);
}

}  // namespace

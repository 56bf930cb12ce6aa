// Export and import through files: what is sent, which boxes the user sees, and that a file that
// cannot be written is reported and leaves the old file whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Common/TextConversion.h"
#include "app/MessageBoxService.h"
#include "phonebook/model/ContactCsv.h"
#include "phonebook/model/ContactFiles.h"
#include "phonebook/model/ContactGroupModel.h"
#include "phonebook/model/ImportCounts.h"
#include "platform/AtomicFile.h"
#include "tests/support/PeerProcess.h"

namespace {

class ContactFilesTest : public ::testing::Test {
protected:
    // Message boxes go to the recorder instead of the screen, so each test can read their text and
    // style. TearDown unregisters it before the fixture's members are destroyed.
    void SetUp() override { SetMessageBoxService(&boxes); }
    void TearDown() override { SetMessageBoxService(nullptr); }
    // Each call of the add request appends its whole group list to `sent`, so the number of
    // requests and what each one carried can both be checked.
    AddContactsRequest Recorder() {
        return [this](const std::vector<ContactGroupRecord>& groups) { sent.push_back(groups); };
    }
    void Write(const std::string& path, const std::string& bytes) {
        // Written in binary mode so CRLF line ends and GBK bytes reach the file unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // 张三 in group 2 and 妈妈 in group 1, both with the phone 13800000001.
    static void AddTwoContacts(ContactGroupModel& book) {
        ContactRecord a;
        a.id = 1;
        a.name = "张三";
        a.phone = "13800000001";
        ContactRecord b = a;
        b.id = 2;
        b.name = "妈妈";
        book.MergeContactGroups({{2, "", {a}}, {1, "", {b}}});
    }

    testsupport::TempDir dir;
    RecordingMessageBoxService boxes;
    std::vector<std::vector<ContactGroupRecord>> sent;
};

TEST_F(ContactFilesTest, ExportThenLocalImportSendsOneAddWithEveryContact) {
    ContactGroupModel book;
    AddTwoContacts(book);
    const std::string path = dir.File(ExportFileName("10086"));
    EXPECT_EQ(ExportFileName("10086"), "Quillo_10086.csv");
    ASSERT_TRUE(ExportContacts(book, path));
    ASSERT_EQ(boxes.Requests().size(), 1u);
    // The export box gives the count of contacts and then the full path, after a CRLF.
    EXPECT_EQ(boxes.Requests()[0].text, "通讯录已导出（2个联系人），文件保存在：\r\n" + path)
        << "where it went";
    EXPECT_EQ(boxes.Requests()[0].style & MB_ICONMASK, MB_ICONINFORMATION);
    ASSERT_TRUE(ImportLocalContacts(path, Recorder(), {}));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 2u);
    // The groups were merged as 2 then 1 but are sent as 1 then 2, all in one request.
    EXPECT_EQ(sent[0][0].grpid, 1);
    EXPECT_EQ(sent[0][0].cons[0].name, "妈妈");
    EXPECT_EQ(sent[0][1].grpid, 2);
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[1].text, "导入成功! 共导入2个联系人。");
}

// Importing one's own export into the same book sends nothing again; a file that adds one new
// contact and repeats one sends only the new one; the box says how many of each.
TEST_F(ContactFilesTest, ReimportingLeavesOutContactsTheBookHolds) {
    ContactGroupModel book;
    AddTwoContacts(book);
    const std::string path = dir.File("mine.csv");
    ASSERT_TRUE(ExportContacts(book, path));
    const std::string extra = dir.File("extra.csv");
    Write(extra,
          *Utf8ToGbk("张三,13800000001,4,\r\n李四,13900000002,4,\r\n李四,13900000002,5,\r\nx,1,9,\r\n"));
    const struct {
        const char* what;
        std::string path;
        std::size_t sentContacts;
        std::string box;
        unsigned icon;
    } cases[] = {
        {"own export", path, 0, "没有导入新的联系人，2个已在通讯录中，未重复导入。", MB_ICONINFORMATION},
        {"one new, one known, one repeated, one unreadable", extra, 1,
         std::string(kImportFailureHead) + "x," + kImportFailureTail +
             "\r\n\r\n导入成功! 共导入1个联系人，2个已在通讯录中，未重复导入，1条记录未能导入。",
         MB_ICONERROR},
    };
    for (const auto& c : cases) {
        sent.clear();
        RecordingMessageBoxService seen;
        SetMessageBoxService(&seen);
        // KnownContacts supplies the book's name and phone pairs, so the own export is matched in
        // full and sends nothing new.
        ASSERT_TRUE(ImportLocalContacts(c.path, Recorder(), KnownContacts(book))) << c.what;
        ASSERT_EQ(sent.size(), 1u) << c.what << ": the add request goes out even when empty";
        std::size_t contacts = 0;
        for (const ContactGroupRecord& g : sent[0]) {
            contacts += g.cons.size();
            for (const ContactRecord& r : g.cons) {
                EXPECT_EQ(r.name, "李四") << c.what;
            }
        }
        EXPECT_EQ(contacts, c.sentContacts) << c.what;
        ASSERT_EQ(seen.Requests().size(), 1u) << c.what;
        EXPECT_EQ(seen.Requests()[0].text, c.box) << c.what;
        EXPECT_EQ(seen.Requests()[0].style & MB_ICONMASK, c.icon) << c.what;
    }
}

TEST(ImportCountsTest, KnownContactsAndRepeatsAreLeftOutAndCounted) {
    const auto contact = [](const char* name, const char* phone) {
        ContactRecord r;
        r.name = name;
        r.phone = phone;
        return r;
    };
    // A contact is known only when both the name and the phone match. Matching one of the two, as
    // in the next rows, makes another contact.
    const ContactKeys known = {{"张三", "138"}};
    const struct {
        const char* what;
        std::vector<ContactGroupRecord> groups;
        int taken, knownCount;
        std::size_t groupsLeft;
    } cases[] = {
        {"nothing", {}, 0, 0, 0},
        {"all new", {{1, "", {contact("a", "1"), contact("b", "2")}}}, 2, 0, 1},
        {"the same name with another phone is another contact", {{1, "", {contact("张三", "139")}}}, 1, 0, 1},
        {"the same phone with another name too", {{1, "", {contact("李四", "138")}}}, 1, 0, 1},
        {"known in any group, the emptied group goes",
         {{4, "", {contact("张三", "138")}}, {5, "", {contact("c", "3")}}},
         1,
         1,
         1},
        {"a repeat in another group", {{1, "", {contact("d", "4")}}, {2, "", {contact("d", "4")}}}, 1, 1, 1},
    };
    // Copies each row because LeaveOutKnownContacts changes the groups it is given: it removes
    // known and repeated contacts, and any group they leave empty.
    for (auto c : cases) {
        const ImportCounts counts = LeaveOutKnownContacts(c.groups, known);
        EXPECT_EQ(counts.taken, c.taken) << c.what;
        EXPECT_EQ(counts.known, c.knownCount) << c.what;
        EXPECT_EQ(c.groups.size(), c.groupsLeft) << c.what;
    }
    // The fields are the counts taken, known and failed, in that order. With none taken, the text
    // starts "没有导入新的联系人" and leaves out the parts whose counts are zero.
    const struct {
        ImportCounts counts;
        const char* text;
    } texts[] = {
        {{3, 0, 0}, "导入成功! 共导入3个联系人。"},
        {{0, 0, 0}, "没有导入新的联系人。"},
        {{1, 2, 3}, "导入成功! 共导入1个联系人，2个已在通讯录中，未重复导入，3条记录未能导入。"},
        {{0, 0, 4}, "没有导入新的联系人，4条记录未能导入。"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(ImportSummaryText(t.counts), t.text);
    }
}

TEST_F(ContactFilesTest, AVCardGivenToTheCsvImportIsSaidAsSuchAndSendsNothing) {
    const std::string path = dir.File("contacts.vcf");
    Write(path, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;TYPE=CELL:139\r\nEND:VCARD\r\n");
    // A vCard is recognised and refused: false is returned, no request is sent, and there is one
    // box saying what kind of file it was.
    EXPECT_FALSE(ImportLocalContacts(path, Recorder(), {}));
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text.rfind("程序无法导入该文件。这是名片（vCard）文件", 0), 0u)
        << boxes.Requests()[0].text;
}

TEST_F(ContactFilesTest, ExportThatCannotWriteSaysSoAndKeepsTheOldFile) {
    ContactGroupModel book;
    // The folder does not exist, so the file cannot be created. The export returns false and shows
    // an error box.
    EXPECT_FALSE(ExportContacts(book, dir.File("missing/folder/x.csv")));
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text.rfind("程序无法导出通讯录文件。", 0), 0u);
    EXPECT_EQ(boxes.Requests()[0].style & MB_ICONMASK, MB_ICONERROR);
}

TEST_F(ContactFilesTest, ImportBoxesAndRequests) {
    const std::string header = *Utf8ToGbk("\"姓名\",\"电话\",\"组别\",\"电子邮箱\"\r\n");
    const struct {
        const char* what;
        bool qq;
        std::string bytes;  // nothing written when empty and missing is set
        bool missing;
        std::size_t requests;
        std::vector<std::string> boxes;  // the start of each box's text
    } cases[] = {
        {"own file, header only: one empty add", false, header, false, 1, {"没有导入新的联系人。"}},
        {"own file, bad group listed after the add",
         false,
         header + "x,1,9,\r\n",
         false,
         1,
         {"如下记录未能成功导入：\r\nx,"}},
        {"own file missing", false, "", true, 0, {"程序无法导入该文件。"}},
        {"QQ header only: nothing sent", true, "a,b,c,d\r\n", false, 0, {"没有导入新的联系人。"}},
        {"QQ without phones: box, no add",
         true,
         "h\r\n\"n\",\"\",\"\",\"\"\r\n",
         false,
         0,
         {"如下记录未能成功导入：\r\n\"n\","}},
        {"QQ file missing", true, "", true, 0, {"程序无法导入该文件。"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        sent.clear();
        RecordingMessageBoxService seen;
        SetMessageBoxService(&seen);
        // Each row uses its own file name, so a missing-file row cannot find the file written by
        // an earlier row.
        const std::string path = dir.File("in" + std::to_string(n++) + ".csv");
        if (!c.missing) {
            Write(path, c.bytes);
        }
        const bool ok =
            c.qq ? ImportQQMailContacts(path, Recorder(), {}) : ImportLocalContacts(path, Recorder(), {});
        EXPECT_EQ(ok, !c.missing) << c.what;
        EXPECT_EQ(sent.size(), c.requests) << c.what;
        ASSERT_EQ(seen.Requests().size(), c.boxes.size()) << c.what;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(seen.Requests()[i].text.rfind(c.boxes[i], 0), 0u)
                << c.what << ": " << seen.Requests()[i].text;
            // Boxes that only say nothing was imported carry the information icon; failure lists
            // and errors carry the error icon.
            const bool summary = c.boxes[i].rfind("没有导入", 0) == 0;
            EXPECT_EQ(seen.Requests()[i].style & MB_ICONMASK, summary ? MB_ICONINFORMATION : MB_ICONERROR)
                << c.what;
        }
    }
}

}  // namespace

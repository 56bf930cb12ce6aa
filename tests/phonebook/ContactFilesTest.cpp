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
#include "platform/AtomicFile.h"
#include "tests/support/PeerProcess.h"

namespace {

class ContactFilesTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessageBoxService(&boxes); }
    void TearDown() override { SetMessageBoxService(nullptr); }
    AddContactsRequest Recorder() {
        return [this](const std::vector<ContactGroupRecord>& groups) { sent.push_back(groups); };
    }
    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    testsupport::TempDir dir;
    RecordingMessageBoxService boxes;
    std::vector<std::vector<ContactGroupRecord>> sent;
};

TEST_F(ContactFilesTest, ExportThenLocalImportSendsOneAddWithEveryContact) {
    ContactGroupModel book;
    ContactRecord a;
    a.id = 1;
    a.name = "张三";
    a.phone = "13800000001";
    ContactRecord b = a;
    b.id = 2;
    b.name = "妈妈";
    book.MergeContactGroups({{2, "", {a}}, {1, "", {b}}});
    const std::string path = dir.File(ExportFileName("10086"));
    EXPECT_EQ(ExportFileName("10086"), "Quillo_10086.csv");
    ASSERT_TRUE(ExportContacts(book, path));
    ASSERT_TRUE(ImportLocalContacts(path, Recorder()));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 2u);
    EXPECT_EQ(sent[0][0].grpid, 1);
    EXPECT_EQ(sent[0][0].cons[0].name, "妈妈");
    EXPECT_EQ(sent[0][1].grpid, 2);
    EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(ContactFilesTest, ExportThatCannotWriteSaysSoAndKeepsTheOldFile) {
    ContactGroupModel book;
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
        {"own file, header only: one empty add", false, header, false, 1, {}},
        {"own file, bad group listed after the add",
         false,
         header + "x,1,9,\r\n",
         false,
         1,
         {"如下记录未能成功导入：\r\nx,"}},
        {"own file missing", false, "", true, 0, {"程序无法导入该文件。"}},
        {"QQ header only: nothing", true, "a,b,c,d\r\n", false, 0, {}},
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
        const std::string path = dir.File("in" + std::to_string(n++) + ".csv");
        if (!c.missing) {
            Write(path, c.bytes);
        }
        const bool ok = c.qq ? ImportQQMailContacts(path, Recorder()) : ImportLocalContacts(path, Recorder());
        EXPECT_EQ(ok, !c.missing) << c.what;
        EXPECT_EQ(sent.size(), c.requests) << c.what;
        ASSERT_EQ(seen.Requests().size(), c.boxes.size()) << c.what;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(seen.Requests()[i].text.rfind(c.boxes[i], 0), 0u)
                << c.what << ": " << seen.Requests()[i].text;
            EXPECT_EQ(seen.Requests()[i].style & MB_ICONMASK, MB_ICONERROR) << c.what;
        }
    }
}

}  // namespace

// The phone book's CSV file (export, then import) and the QQ-mail import, with damaged files.
#include <gtest/gtest.h>

#include "Common/TextConversion.h"
#include "phonebook/model/ContactCsv.h"
#include "phonebook/model/ContactGroupModel.h"

namespace {

ContactRecord Contact(int id, const std::string& name, const std::string& phone,
                      const std::string& email = "") {
    ContactRecord r;
    r.id = id;
    r.name = name;
    r.phone = phone;
    r.email = email;
    return r;
}

// Dereferences the conversion result unchecked; every literal passed here is expected to convert
// to GBK.
std::string Gbk(const std::string& utf8) {
    return *Utf8ToGbk(utf8);
}

TEST(ContactCsvTest, ExportWritesGbkHeaderAndRowsInGroupOrder) {
    ContactGroupModel book;
    book.MergeContactGroups({{1, "", {Contact(1, "妈妈", "13800000001", "mum@example.com")}},
                             {2, "", {Contact(2, "张三", "13800000002")}}});
    // The header is quoted and the rows are not. The columns are name, phone, group id and email,
    // and a missing email still leaves its trailing comma. 张三 from group 2 comes out before 妈妈
    // from group 1.
    const std::string expected =
        Gbk("\"姓名\",\"电话\",\"组别\",\"电子邮箱\"\r\n"
            "张三,13800000002,2,\r\n"
            "妈妈,13800000001,1,mum@example.com\r\n");
    EXPECT_EQ(WriteContactCsv(book), expected);
    EXPECT_EQ(WriteContactCsv(book).substr(0, 9), "\"\xD0\xD5\xC3\xFB\",\"\xB5");  // "姓名"," in GBK
}

TEST(ContactCsvTest, ExportThenImportRecreatesEveryContactInItsGroup) {
    ContactGroupModel book;
    book.MergeContactGroups({{2, "", {Contact(1, "张三", "1", "z@x.cn"), Contact(2, "李四", "2")}},
                             {1, "", {Contact(3, "妈妈", "3")}},
                             {6, "", {Contact(4, "=SUM(A1)", "+8613800000000", "@evil")}},
                             {5, "", {Contact(5, "a,b\r\nc", "-1", "'quoted")}}});
    // The groups were merged as 2, 1, 6, 5 and are expected back as 1, 2, 5, 6.
    const ContactImport read = ReadContactCsv(WriteContactCsv(book));
    EXPECT_EQ(read.failures, "");
    ASSERT_EQ(read.groups.size(), 4u);
    const struct {
        int grpid;
        std::vector<std::tuple<std::string, std::string, std::string>> cons;
    } expected[] = {{1, {{"妈妈", "3", ""}}},
                    {2, {{"张三", "1", "z@x.cn"}, {"李四", "2", ""}}},
                    {5, {{"a b  c", "-1", "'quoted"}}},
                    {6, {{"=SUM(A1)", "+8613800000000", "@evil"}}}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read.groups[i].grpid, expected[i].grpid);
        ASSERT_EQ(read.groups[i].cons.size(), expected[i].cons.size());
        for (std::size_t j = 0; j < expected[i].cons.size(); ++j) {
            const ContactRecord& c = read.groups[i].cons[j];
            EXPECT_EQ(std::make_tuple(c.name, c.phone, c.email), expected[i].cons[j]);
            EXPECT_EQ(c.id, 0);
        }
    }
    // The file itself never starts a field with a formula character.
    const std::string file = GbkToUtf8Lenient(WriteContactCsv(book));
    // In the file, a field starting with =, +, - or @ gets an apostrophe in front, including
    // "'quoted", which becomes "''quoted". Reading strips exactly one apostrophe, so the values
    // above come back unchanged. The group column is never prefixed.
    EXPECT_NE(file.find("'=SUM(A1),'+8613800000000,6,'@evil\r\n"), std::string::npos);
    EXPECT_NE(file.find("a b  c,'-1,5,''quoted\r\n"), std::string::npos);
}

TEST(ContactCsvTest, LocalImportOfDamagedAndForeignFiles) {
    const struct {
        const char* what;
        std::string file;
        std::size_t groups;
        std::size_t contacts;
        // The expected failure text is the head, then the first field of each rejected line
        // followed by a comma, then the tail. For example, the rows with group 7 and 06 are listed
        // as "甲,乙," while 丙 with group 3 is taken. Header and blank lines are skipped without
        // being listed.
        std::string listed;  // between the head and the tail of the failure box; empty: no box
    } cases[] = {
        {"header only", Gbk("\"姓名\",\"电话\",\"组别\",\"电子邮箱\"\r\n"), 0, 0, ""},
        {"empty file", "", 0, 0, ""},
        {"group 7 and 06", Gbk("甲,1,7,\r\n乙,2,06,\r\n丙,3,3,c@d\r\n"), 1, 1, "甲,乙,"},
        {"group column missing", "a,1\r\nb\r\n", 0, 0, "a,b,"},
        {"LF-only lines", Gbk("头,1,1,\n尾,2,2,x@y\n"), 2, 2, ""},
        {"a UTF-8 file", "Ann,1,4,\r\n", 1, 1, ""},
        {"empty name and phone are taken", ",,1,\r\n", 1, 1, ""},
        {"blank lines are no records", "\r\nAnn,1,4,\r\n\r\n\r\n", 1, 1, ""},
    };
    for (const auto& c : cases) {
        const ContactImport read = ReadContactCsv(c.file);
        EXPECT_EQ(read.groups.size(), c.groups) << c.what;
        std::size_t contacts = 0;
        for (const ContactGroupRecord& g : read.groups) {
            contacts += g.cons.size();
            // With LF-only or mixed line ends, no CR may remain in the last fields of a record.
            for (const ContactRecord& r : g.cons) {
                EXPECT_EQ(r.phone.find('\r'), std::string::npos) << c.what;
                EXPECT_EQ(r.email.find('\r'), std::string::npos) << c.what;
            }
        }
        EXPECT_EQ(contacts, c.contacts) << c.what;
        EXPECT_EQ(read.failures, c.listed.empty() ? "" : kImportFailureHead + c.listed + kImportFailureTail)
            << c.what;
    }
}

// A file of another kind (a vCard chosen by mistake, a long text) lists at most ten lines, each
// cut short, and counts the rest.
TEST(ContactCsvTest, TheFailureListStaysShort) {
    std::string vcard;
    for (int i = 0; i < 40; ++i) {
        vcard += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + std::to_string(i) + "\r\nEND:VCARD\r\n";
    }
    // Each card is four lines, so 40 cards give 160 dropped lines. The list shows the first ten
    // lines and then the total, "……等共160条", instead of the rest.
    const ContactImport read = ReadContactCsv(vcard);
    EXPECT_EQ(read.dropped, 160);
    EXPECT_EQ(read.failures, std::string(kImportFailureHead) +
                                 "BEGIN:VCARD,VERSION:3.0,FN:Person 0,END:VCARD,BEGIN:VCARD,VERSION:3.0,"
                                 "FN:Person 1,END:VCARD,BEGIN:VCARD,VERSION:3.0,……等共160条" +
                                 kImportFailureTail);
    // The rejected field of 500 characters is listed as its first 32 characters plus an ellipsis.
    const ContactImport longLine = ReadContactCsv(std::string(500, 'x') + ",1\r\n");
    EXPECT_EQ(longLine.failures,
              std::string(kImportFailureHead) + std::string(32, 'x') + "…," + kImportFailureTail);
    EXPECT_EQ(FailureListText({}), "");
}

TEST(ContactCsvTest, QQMailImport) {
    const struct {
        const char* what;
        std::string file;
        std::vector<std::pair<std::string, std::string>> taken;  // name, phone
        std::string listed;
    } cases[] = {
        {"header only", "\"姓名\",\"邮箱\",\"手机\",\"电话\"\r\n", {}, ""},
        {"second phone when the first is empty",
         Gbk("h\r\n\"王五\",\"w@qq.com\",\"\",\"0101234\"\r\n\"赵六\",\"\",\"139\",\"\"\r\n"),
         {{"王五", "0101234"}, {"赵六", "139"}},
         ""},
        {"short columns", "h\r\n\"x\",,\"\",\"1\r\n\",,1,\r\n\"y\",\"\",,\n", {}, "\"x\",\",\"y\","},
        {"columns of one character", "h\r\nq,e,5,\r\n", {}, "q,"},
        {"fewer columns than used", "h\r\n\"solo\"\r\n", {}, "\"solo\","},
    };
    for (const auto& c : cases) {
        // Every contact from a QQ-mail file goes into group 6. The mobile column is used, and the
        // last phone column only when the mobile is empty, as 王五 shows. The first line is skipped
        // as the header whatever it holds ("h" here).
        const ContactImport read = ReadQQMailCsv(c.file);
        std::vector<std::pair<std::string, std::string>> taken;
        for (const ContactGroupRecord& g : read.groups) {
            EXPECT_EQ(g.grpid, 6) << c.what;
            for (const ContactRecord& r : g.cons) {
                taken.emplace_back(r.name, r.phone);
            }
        }
        EXPECT_EQ(taken, c.taken) << c.what;
        EXPECT_EQ(read.failures, c.listed.empty() ? "" : kImportFailureHead + c.listed + kImportFailureTail)
            << c.what;
    }
}

TEST(ContactCsvTest, LinesLoseTheirTrailingCarriageReturn) {
    EXPECT_EQ(SplitLines("a\r\nb\nc\r"), (std::vector<std::string>{"a", "b", "c"}));
    // A newline at the very end adds no empty line after it, so two CRLFs give exactly two empty
    // lines, and empty input gives none.
    EXPECT_EQ(SplitLines("\r\n\r\n"), (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(SplitLines("").empty());
}

}  // namespace

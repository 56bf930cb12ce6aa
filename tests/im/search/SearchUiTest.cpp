// The search form and result dialog offscreen: the form's lists and the criteria it sends, a
// result page with its paging buttons, a second result while the dialog is open, and send
// message / add friend from a row.
#include <gtest/gtest.h>

#include <QApplication>

#include "im/search/IMSearchWindows.h"
#include "tests/im/WindowsUiSupport.h"

namespace {

// Rows are numbered from first: with first 1, row i gets IM number 20001 + i, name 用户(1+i) and
// nick 昵称(1+i), so a test can tell which reply a row came from.
std::unique_ptr<IMEvent> ResultEvent(int rows, int first = 1) {
    auto event = std::make_unique<IMEvent>();
    event->kind = IMEV_SEARCH_RESULT;
    for (int i = 0; i < rows; ++i) {
        auto item = std::make_unique<quillo::SearchFieldStruct>();
        const std::string n = std::to_string(20000 + first + i);
        item->setJid(gloox::JID(n + "@127.0.0.1"));
        item->setName("用户" + std::to_string(first + i));
        item->setNick("昵称" + std::to_string(first + i));
        item->setEmail("u" + n + "@example.org");
        event->results.push_back(std::move(item));
    }
    return event;
}

// The hooks record each search, add-friend and send-message call in the vectors below. loggedIn is
// read at each call, so a test can switch it off partway through.
class SearchUi : public ::testing::Test {
protected:
    void SetUp() override {
        IMSearchWindows::Hooks hooks;
        hooks.loggedIn = [this] { return loggedIn; };
        hooks.search = [this](const IMSearchCriteria& c) { searches.push_back(c); };
        hooks.addFriend = [this](const std::string& n) { added.push_back(n); };
        hooks.sendMessage = [this](const std::string& n) { messaged.push_back(n); };
        windows = std::make_unique<IMSearchWindows>(hooks);
        // Each test starts with the search form shown.
        windows->ShowSearch();
    }
    bool loggedIn = true;
    std::vector<IMSearchCriteria> searches;
    std::vector<std::string> added, messaged;
    std::unique_ptr<IMSearchWindows> windows;
};

TEST_F(SearchUi, FormListsAndCriteria) {
    CIMSearchRoster& form = windows->Form();
    EXPECT_EQ(form.sex_.count(), 3);
    EXPECT_EQ(form.age_.count(), 5);
    EXPECT_EQ(form.province_.itemText(0).toStdString(), "不限");
    // With 不限 as the province, the city list holds only 不限.
    EXPECT_EQ(form.city_.count(), 1);
    form.OnFind();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].sex, "-1");
    EXPECT_EQ(searches[0].ageid, "-1");
    EXPECT_EQ(searches[0].region, "不限");
    EXPECT_EQ(searches[0].localcity, "不限");
    EXPECT_EQ(searches[0].page, "0");
    EXPECT_EQ(searches[0].capacity, "10");

    // A province offers its own cities only, the first selected; 不限 again gives 不限.
    form.province_.setCurrentIndex(1);
    // The slot is called directly, so the city list is rebuilt before the checks below.
    form.OnProvinceChanged(1);
    ASSERT_GT(form.city_.count(), 0);
    EXPECT_NE(form.city_.itemText(0).toStdString(), "不限");
    EXPECT_EQ(form.city_.currentIndex(), 0);
    const std::string city = form.city_.currentText().toStdString();
    form.nick_.setText("小");
    // Sex index 2 is sent as "1", as in CriteriaFromForm.
    form.sex_.setCurrentIndex(2);
    form.OnFind();
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[1].sex, "1");
    EXPECT_EQ(searches[1].nick, "小");
    EXPECT_EQ(searches[1].localcity, city);
    form.province_.setCurrentIndex(0);
    form.OnProvinceChanged(0);
    EXPECT_EQ(form.city_.count(), 1);
    EXPECT_EQ(form.city_.currentText().toStdString(), "不限");

    // Offline: nothing is sent.
    loggedIn = false;
    // With loggedIn false, the search hook is not reached, so the count stays at two.
    form.OnFind();
    EXPECT_EQ(searches.size(), 2u);
}

TEST_F(SearchUi, ResultPagesAndActions) {
    // This first find records searches[0], so the next-page request below is the second search.
    windows->Form().OnFind();
    windows->OnSearchReply(*ResultEvent(10));
    CIMSearchResultDlg& results = windows->Results();
    ASSERT_TRUE(results.isVisible());
    EXPECT_EQ(results.RowCount(), 10);
    EXPECT_FALSE(results.prev_.isEnabled()) << "the first page";
    EXPECT_TRUE(results.next_.isEnabled()) << "a full page may have a next one";
    // Column 0 holds the IM number and column 2 the nick.
    EXPECT_EQ(results.list_.topLevelItem(0)->text(0).toStdString(), "20001");
    EXPECT_EQ(results.list_.topLevelItem(0)->text(2).toStdString(), "昵称1");

    // Before any row is clicked there is no selection, and the action sends nothing.
    results.OnSendMessage();
    EXPECT_TRUE(messaged.empty()) << "nothing selected";
    // Row 2 is the third row, with IM number 20003.
    results.OnRowClicked(2);
    EXPECT_EQ(results.SelectedImNumber(), "20003");
    EXPECT_EQ(results.selection_.text().toStdString(), "当前选择：20003");
    results.OnSendMessage();
    results.OnAddFriend();
    EXPECT_EQ(messaged, (std::vector<std::string>{"20003"}));
    EXPECT_EQ(added, (std::vector<std::string>{"20003"}));
    EXPECT_TRUE(results.isVisible()) << "the dialog stays open after 发送消息";
    testsupport::Shot(results, "search_result_page1");

    // 下一页 asks for page 1 and closes; the next reply opens it again with 上一页 enabled.
    results.OnNextPage();
    // The next page is asked for as a second search with page "1", and the dialog stays hidden
    // until a reply arrives.
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[1].page, "1");
    EXPECT_FALSE(results.isVisible());
    // Nine rows from 11 give IM numbers 20011 to 20019. That is fewer than ten, so next is
    // disabled, while page 1 enables previous.
    windows->OnSearchReply(*ResultEvent(9, 11));
    EXPECT_TRUE(results.isVisible());
    EXPECT_TRUE(results.prev_.isEnabled());
    EXPECT_FALSE(results.next_.isEnabled()) << "9 rows: the last page";
    EXPECT_TRUE(results.SelectedImNumber().empty()) << "a new result clears the selection";

    // A result while the dialog is open: the same dialog takes it.
    windows->OnSearchReply(*ResultEvent(3, 40));
    // The reply replaces the rows in the same dialog object: 3 rows from 40, starting at 20040.
    EXPECT_EQ(&windows->Results(), &results);
    EXPECT_EQ(results.RowCount(), 3);
    EXPECT_EQ(results.list_.topLevelItem(0)->text(0).toStdString(), "20040");

    // No result: said on the form, no box.
    auto error = std::make_unique<IMEvent>();
    // An error reply is reported through the form's status label.
    error->kind = IMEV_SEARCH_ERROR;
    windows->OnSearchReply(*error);
    EXPECT_EQ(windows->Form().status_.text().toStdString(), "无搜索结果，请更换搜索条件");
    testsupport::Shot(windows->Form(), "search_form_no_result");
}

}  // namespace

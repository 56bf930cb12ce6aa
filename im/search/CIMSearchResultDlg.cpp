/*
 * Shows a search reply's rows in a four-column list, keeps the clicked row's IM number as the
 * selection, and passes it to the 加为好友 and 发送消息 hooks. SetResults takes ownership of a reply's
 * items and clears the selection. Fill then rebuilds the list from those items and sets the paging
 * buttons from the form's page, so Fill must follow SetResults. The page buttons change the page
 * on the given form, run its search again and then call OnOK. The next reply refills this dialog.
 */
#include "im/search/CIMSearchResultDlg.h"

#include <QHeaderView>

#include "im/search/CIMSearchRoster.h"
#include "im/search/SearchForm.h"
#include "ui/PlaceChild.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

CIMSearchResultDlg::CIMSearchResultDlg(CIMSearchRoster& form, Hooks hooks, QWidget* parent)
    : CExDialog(268, parent), form_(form), hooks_(std::move(hooks)) {
    MarkSessionWindow(*this);
    title = QString::fromUtf8("查询结果");
    setWindowTitle(title);
    resize(470, 340);
    // Id 1004 is the one OnCommand turns into OnCancel.
    closeButton_.CreateControl(this, 1004, QRect(440, 4, 25, 20));
    closeButton_.SetImages(3222, 3223, 3223, SkinModule());
    minimiseButton_.CreateControl(this, 1003, QRect(414, 4, 25, 20), false);
    minimiseButton_.SetImages(3224, 3225, 3225, SkinModule());
    PlaceChild(list_, this, QRect(10, 40, 450, 220));
    list_.setObjectName("results");
    list_.setRootIsDecorated(false);
    list_.setSelectionBehavior(QAbstractItemView::SelectRows);
    list_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_.setHeaderLabels({QString::fromUtf8("IM账号"), QString::fromUtf8("姓名"), QString::fromUtf8("昵称"),
                           QString::fromUtf8("邮箱")});
    // The four widths add up to 440, which fits inside the list's 450.
    const int widths[] = {90, 100, 100, 150};
    for (int i = 0; i < 4; ++i) {
        list_.setColumnWidth(i, widths[i]);
    }
    // The clicked item is turned into its row index, so OnRowClicked can also be called directly
    // with a row number.
    QObject::connect(&list_, &QTreeWidget::itemClicked, this,
                     [this](QTreeWidgetItem* item, int) { OnRowClicked(list_.indexOfTopLevelItem(item)); });
    PlaceChild(selection_, this, QRect(12, 266, 440, 20));
    selection_.setTextFormat(Qt::PlainText);
    selection_.setText(QString::fromUtf8("当前选择为空"));
    struct ButtonSpec {
        QPushButton* button;
        const char* text;
        int x;
        std::function<void()> action;
    };
    const ButtonSpec buttons[] = {
        {&addFriend_, "加为好友", 10, [this] { OnAddFriend(); }},
        {&sendMessage_, "发送消息", 100, [this] { OnSendMessage(); }},
        {&prev_, "上一页", 200, [this] { OnPrevPage(); }},
        {&next_, "下一页", 290, [this] { OnNextPage(); }},
        {&close_, "关闭", 380, [this] { OnOK(); }},
    };
    for (const ButtonSpec& b : buttons) {
        b.button->setText(QString::fromUtf8(b.text));
        PlaceChild(*b.button, this, QRect(b.x, 296, 80, 26));
        QObject::connect(b.button, &QPushButton::clicked, this, b.action);
    }
    // As the default button, 关闭 takes the Enter key.
    close_.setDefault(true);
}

CIMSearchResultDlg::~CIMSearchResultDlg() = default;

BOOL CIMSearchResultDlg::OnCommand(WPARAM wParam, LPARAM) {
    // Only the image close button's id is handled; any other id returns FALSE.
    if (LOWORD(wParam) == 1004) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

void CIMSearchResultDlg::SetResults(std::list<std::unique_ptr<quillo::SearchFieldStruct>> results) {
    results_ = std::move(results);
    // A new result may not hold the previously selected IM number, so the selection starts over.
    selected_.clear();
    selection_.setText(QString::fromUtf8("当前选择为空"));
}

void CIMSearchResultDlg::Fill() {
    // Clearing deletes the previous reply's rows before the new ones are added.
    list_.clear();
    rowCount_ = 0;
    for (const auto& item : results_) {
        // The item is created with the list as its parent, so the list owns it as a top-level row.
        auto* row = new QTreeWidgetItem(&list_);
        row->setText(0, QString::fromStdString(item->jid().username()));
        row->setText(1, QString::fromStdString(item->name()));
        row->setText(2, QString::fromStdString(item->nick()));
        row->setText(3, QString::fromStdString(item->email()));
        ++rowCount_;
    }
    // For example, page 0 with 10 rows enables only 下一页, and page 2 with 4 rows enables only 上一页.
    const ResultPaging paging = PagingFor(form_.page, rowCount_);
    prev_.setEnabled(paging.previousEnabled);
    next_.setEnabled(paging.nextEnabled);
}

void CIMSearchResultDlg::OnRowClicked(int row) {
    // A negative or out-of-range row gives no item, and the old selection stays.
    QTreeWidgetItem* item = row >= 0 ? list_.topLevelItem(row) : nullptr;
    if (!item) {
        return;
    }
    // Column 0 holds the IM number.
    selected_ = item->text(0).toStdString();
    selection_.setText(QString::fromUtf8("当前选择：") + item->text(0));
}

void CIMSearchResultDlg::OnPrevPage() {
    // The page lives on the form, so the form's DoSearch sends it; a page below 0 sends nothing.
    form_.page -= 1;
    form_.DoSearch();
    OnOK();
}

void CIMSearchResultDlg::OnNextPage() {
    form_.page += 1;
    form_.DoSearch();
    OnOK();
}

void CIMSearchResultDlg::OnAddFriend() {
    if (hooks_.addFriend) {
        hooks_.addFriend(selected_);
    }
}

void CIMSearchResultDlg::OnSendMessage() {
    // Does nothing until a row has been clicked.
    if (!selected_.empty() && hooks_.sendMessage) {
        hooks_.sendMessage(selected_);
    }
}

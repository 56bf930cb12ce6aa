/*
 * Lays out the find-friend form, fills its choice lists, and turns what is entered into criteria
 * for the search hook. The lists and edits are reset on every show and hide, so each opening
 * starts at the first entries with empty edits. OnFind starts at page 0. DoSearch reads the
 * widgets as they are with whatever page is set, which lets the result dialog search again for
 * another page. Nothing is sent unless loggedIn is set and answers true and search is set.
 * ShowNoResult reports an empty reply on the form itself.
 */
#include "im/search/CIMSearchRoster.h"

#include <QPushButton>

#include "ui/PlaceChild.h"
#include "ui/ResourceModule.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

namespace {
// A command with this id runs the same OnFind as the 查找 button.
constexpr int kFindId = 1161;

// Replaces every entry and selects the first one; an empty list is left with no selection, which
// DoSearch checks through count().
void FillCombo(QComboBox& box, const std::vector<std::string>& items) {
    box.clear();
    for (const std::string& item : items) {
        box.addItem(QString::fromStdString(item));
    }
    box.setCurrentIndex(0);
}

// The label is parented to the dialog, which deletes it. Plain text format keeps the text from
// being read as rich text.
QLabel* Label(QWidget* parent, const QRect& rect, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}
}  // namespace

CIMSearchRoster::CIMSearchRoster(Hooks hooks, QWidget* parent)
    : CBitmapDialog(266, parent), hooks_(std::move(hooks)) {
    MarkSessionWindow(*this);
    setWindowTitle(QString::fromUtf8("查找好友"));
    resize(420, 320);
    minimise_.CreateControl(this, 1003, QRect(360, 4, 25, 20), false);
    minimise_.SetImages(3003, 3004, 3004, SkinModule());
    close_.CreateControl(this, 1004, QRect(386, 4, 25, 20));
    close_.SetImages(3006, 3007, 3007, SkinModule());
    Label(this, QRect(20, 6, 200, 20), "查找好友");
    Label(this, QRect(30, 44, 300, 20), "输入搜索条件");
    struct Row {
        const char* label;
        QWidget* field;
        QRect rect;
    };
    // Each label goes 50 pixels left of its field and is 48 wide; for example, the nickname field
    // at x 80 gets its label at x 30.
    const Row rows[] = {
        {"昵称：", &nick_, QRect(80, 76, 110, 24)},      {"姓名：", &name_, QRect(270, 76, 110, 24)},
        {"年龄：", &age_, QRect(80, 112, 110, 24)},      {"性别：", &sex_, QRect(270, 112, 110, 24)},
        {"省份：", &province_, QRect(80, 148, 110, 24)}, {"城市：", &city_, QRect(270, 148, 110, 24)},
        {"邮箱：", &email_, QRect(80, 184, 300, 24)},
    };
    for (const Row& row : rows) {
        Label(this, QRect(row.rect.left() - 50, row.rect.top(), 48, 24), row.label);
        PlaceChild(*row.field, this, row.rect);
    }
    nick_.setObjectName("nick");
    name_.setObjectName("name");
    email_.setObjectName("email");
    status_.setParent(this);
    status_.setTextFormat(Qt::PlainText);
    status_.setGeometry(30, 222, 360, 20);
    status_.setStyleSheet("color: #C03020");
    auto* find = new QPushButton(QString::fromUtf8("查找"), this);
    find->setObjectName("find");
    find->setDefault(true);
    find->setGeometry(230, 270, 80, 26);
    QObject::connect(find, &QPushButton::clicked, this, [this] { OnFind(); });
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setGeometry(320, 270, 80, 26);
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // activated fires only on a user's choice, not on setCurrentIndex, so ResetForm and the
    // constructor fill the city list themselves.
    QObject::connect(&province_, &QComboBox::activated, this,
                     [this](int index) { OnProvinceChanged(index); });
    FillCombo(sex_, SearchSexChoices());
    FillCombo(age_, SearchAgeChoices());
    FillCombo(province_, regions_.SearchProvinceChoices());
    // The city list starts with the cities of the first province entry, matching the initial
    // province selection.
    FillCombo(city_, regions_.SearchCityChoices(0));
}

BOOL CIMSearchRoster::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    dragAnywhere = TRUE;  // a click anywhere moves the window
    // The window region is taken from the bitmap only when bitmap 267 loads; otherwise the dialog
    // keeps its plain shape.
    const QImage background = ProgramModule().LoadBitmap(267);
    if (!background.isNull()) {
        SetBitmapImage(background);
        keyColor = 255;
        regionFromBitmap = TRUE;
        UpdateWindowRegion();
    }
    return TRUE;
}

BOOL CIMSearchRoster::OnCommand(WPARAM wParam, LPARAM) {
    if (LOWORD(wParam) == 1004) {
        OnCancel();
        return TRUE;
    }
    if (LOWORD(wParam) == kFindId) {
        OnFind();
        return TRUE;
    }
    return FALSE;
}

void CIMSearchRoster::showEvent(QShowEvent* event) {
    ResetForm();
    CBitmapDialog::showEvent(event);
}

void CIMSearchRoster::hideEvent(QHideEvent* event) {
    ResetForm();
    CBitmapDialog::hideEvent(event);
}

void CIMSearchRoster::ResetForm() {
    sex_.setCurrentIndex(0);
    age_.setCurrentIndex(0);
    province_.setCurrentIndex(0);
    // Setting the province index in code emits no activated signal, so the city list is refilled
    // here for province 0.
    FillCombo(city_, regions_.SearchCityChoices(0));
    nick_.clear();
    name_.clear();
    email_.clear();
    status_.clear();
}

void CIMSearchRoster::OnProvinceChanged(int index) {
    FillCombo(city_, regions_.SearchCityChoices(index));
}

void CIMSearchRoster::OnFind() {
    // A new search always starts from the first page.
    page = 0;
    DoSearch();
}

void CIMSearchRoster::DoSearch() {
    // A negative page sends nothing and leaves criteria_ as it was.
    if (page < 0) {
        return;
    }
    SearchFormValues form;
    form.nick = nick_.text().toStdString();
    form.name = name_.text().toStdString();
    form.email = email_.text().toStdString();
    form.sexIndex = sex_.currentIndex();
    form.ageIndex = age_.currentIndex();
    // An empty combo gives an empty string instead of reading a missing entry.
    form.city = city_.count() > 0 ? city_.currentText().toStdString() : std::string();
    form.province = province_.count() > 0 ? province_.currentText().toStdString() : std::string();
    form.page = page;
    // The criteria are kept even when not sent, so Criteria() returns the last ones built.
    criteria_ = CriteriaFromForm(form);
    // Clears the previous no-result line at each search.
    status_.clear();
    if (hooks_.loggedIn && hooks_.loggedIn() && hooks_.search) {
        hooks_.search(criteria_);
    }
}

void CIMSearchRoster::ShowNoResult() {
    // A reply that arrives after the form is hidden is dropped; hiding already cleared the status
    // line.
    if (isVisible()) {
        status_.setText(QString::fromUtf8("无搜索结果，请更换搜索条件"));
    }
}

/*
 * Shows and edits an IMContact through a modal dialog. The constructor builds labelled fields,
 * fills the sex, age and province lists, and installs a default choosePortrait that runs the
 * portrait dialog modally. Each list has a read-only line-edit twin at the same place. Fill copies
 * *profile into the controls and shows either the lists or their twins, depending on readOnly.
 * OnOK checks the nickname and only then writes the fields back. profile and readOnly must be set
 * before the dialog runs, as RunUserInfo does.
 */
#include "im/profile/CIMUserInfo.h"

#include <QGroupBox>
#include <QLabel>

#include "im/profile/CIMModifyUserPortrait.h"
#include "im/profile/ProfileRules.h"
#include "ui/BalloonNotice.h"
#include "ui/PlaceChild.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

namespace {
// The label is owned by parent and shows its text as plain text, right-aligned towards its field.
void Label(QWidget* parent, const QRect& rect, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(rect);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

CIMUserInfo::CIMUserInfo(QWidget* parent) : CExDialog(249, parent) {
    MarkSessionWindow(*this);
    resize(560, 300);
    close_.CreateControl(this, 1004, QRect(530, 4, 25, 20));
    close_.SetImages(3222, 3223, 3223, SkinModule());
    auto* frame = new QGroupBox(QString::fromUtf8("详细资料"), this);
    frame->setGeometry(20, 36, 525, 168);
    frame->lower();
    portrait_.CreateControl(this, 1186, QRect(40, 60, 60, 60));
    auto* hint = new QLabel(QString::fromUtf8("点击更换头像"), this);
    hint->setGeometry(30, 124, 90, 18);
    struct Row {
        const char* label;
        QWidget* field;
        QRect rect;
    };
    // Two columns right of the portrait; the lists and their read-only twins share a place.
    const Row rows[] = {
        {"IM号：", &imNumber_, QRect(380, 52, 150, 22)},   {"姓名：", &fullName_, QRect(380, 82, 150, 22)},
        {"昵称：", &nickname_, QRect(170, 112, 140, 22)},  {"性别：", &sex_, QRect(380, 112, 50, 22)},
        {"年龄：", &age_, QRect(476, 112, 54, 22)},        {"电话：", &telephone_, QRect(170, 142, 140, 22)},
        {"电子邮件：", &email_, QRect(380, 142, 150, 22)}, {"省份：", &province_, QRect(170, 172, 140, 22)},
        {"城市：", &city_, QRect(380, 172, 150, 22)},
    };
    for (const Row& row : rows) {
        // The age field sits right after sex, so its label is narrower. Labels end 2 pixels left
        // of their field: nickname at x 170 gets a label from 98 to 168.
        const int labelWidth = row.field == &age_ ? 42 : 70;
        Label(this, QRect(row.rect.left() - labelWidth - 2, row.rect.top(), labelWidth, 22), row.label);
        PlaceChild(*row.field, this, row.rect);
    }
    // The twins share their lists' rectangles, and Fill makes only one of each pair visible.
    PlaceChild(sexText_, this, sex_.geometry());
    PlaceChild(ageText_, this, age_.geometry());
    PlaceChild(provinceText_, this, province_.geometry());
    PlaceChild(cityText_, this, city_.geometry());
    nickname_.setObjectName("nickname");
    refresh_.setText(QString::fromUtf8("更新"));
    PlaceChild(refresh_, this, QRect(230, 250, 80, 26));
    // Refresh re-reads *profile, so edits not yet saved are dropped.
    QObject::connect(&refresh_, &QPushButton::clicked, this, [this] { Fill(); });
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName("ok");
    ok->setGeometry(370, 250, 80, 26);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setGeometry(460, 250, 80, 26);
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // activated fires only on a user's choice, and it rebuilds the city list for the new province.
    QObject::connect(&province_, &QComboBox::activated, this,
                     [this](int index) { OnProvinceChanged(index); });

    sex_.addItems({QString::fromUtf8("男"), QString::fromUtf8("女")});
    for (int age = kFirstAge; age <= kLastAge; ++age) {
        age_.addItem(QString::number(age));
    }
    for (const RegionItem& p : regions_.GetProvinces()) {
        province_.addItem(Q(p.name));
    }
    // A single city entry stands until Fill or a province choice replaces the list.
    city_.addItem(QString::fromUtf8("北京"));
    choosePortrait = [this](int preset) -> std::optional<int> {
        CIMModifyUserPortrait dialog(preset, this);
        // Any result other than IDOK, including the close button's cancel, means no choice.
        if (dialog.DoModal() != IDOK) {
            return std::nullopt;
        }
        return dialog.portraitNumber;
    };
}

BOOL CIMUserInfo::OnInitDialog() {
    CExDialog::OnInitDialog();
    Fill();
    return TRUE;
}

BOOL CIMUserInfo::OnCommand(WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
        case 1004:
            OnCancel();
            return TRUE;
        // The portrait button's command opens the chooser.
        case 1186:
            OnPortraitClicked();
            return TRUE;
        default:
            return FALSE;
    }
}

void CIMUserInfo::SetPortrait(int number) {
    // For example, number 0 shows and stores kFirstPortrait, while 12 shows and stores 12.
    portraitShown_ = number <= 0 ? kFirstPortrait : number;
    if (profile && !readOnly) {
        profile->portrait = std::to_string(portraitShown_);
    }
    portrait_.SetImages(portraitShown_, portraitShown_, portraitShown_, SkinModule());
}

void CIMUserInfo::Fill() {
    if (!profile) {
        return;
    }
    const IMContact& p = *profile;
    // Unparsable or non-positive portrait text shows the first portrait. For a friend, that value
    // is never written back.
    SetPortrait(PortraitImageFor(p.portrait));
    title = QString::fromUtf8(readOnly ? "好友详细资料" : "我的个人资料");
    setWindowTitle(title);
    // The IM number is enabled only in read-only mode, but it is never editable.
    imNumber_.setEnabled(readOnly);
    for (QWidget* list : {static_cast<QWidget*>(&sex_), static_cast<QWidget*>(&age_),
                          static_cast<QWidget*>(&province_), static_cast<QWidget*>(&city_)}) {
        list->setVisible(!readOnly);
    }
    for (QLineEdit* edit : {&sexText_, &ageText_, &provinceText_, &cityText_}) {
        edit->setVisible(readOnly);
        edit->setReadOnly(true);
    }
    refresh_.setVisible(readOnly);
    imNumber_.setReadOnly(true);
    for (QLineEdit* edit : {&fullName_, &nickname_, &email_, &telephone_}) {
        edit->setReadOnly(readOnly);
    }
    imNumber_.setText(Q(p.id));
    fullName_.setText(Q(p.fullName));
    nickname_.setText(Q(p.nickname));
    email_.setText(Q(p.email));
    telephone_.setText(Q(p.telephone));
    // Someone who never said shows nothing, not a guess.
    sexText_.setText(p.sex.empty() ? QString() : QString::fromUtf8(p.sex == "0" ? "男" : "女"));
    ageText_.setText(Q(p.age));
    provinceText_.setText(Q(p.province));
    cityText_.setText(Q(p.city));

    // Each index is selected in turn until one matches, so an age text that matches no entry, such
    // as "abc", leaves the last age selected.
    if (!p.age.empty()) {
        // From the first entry on until one matches; no match leaves the last one.
        for (int i = 0; i < age_.count(); ++i) {
            age_.setCurrentIndex(i);
            if (age_.itemText(i) == Q(p.age)) {
                break;
            }
        }
    }
    if (!p.sex.empty()) {
        sex_.setCurrentIndex(p.sex == "0" ? 0 : 1);
    }
    if (!p.province.empty()) {
        // A province that is not in the list keeps the current choice but leaves an empty city
        // list, with index -1.
        const int match = province_.findText(Q(p.province));
        if (match >= 0) {
            province_.setCurrentIndex(match);
        }
        city_.clear();
        if (match >= 0) {
            for (const std::string& c : regions_.CitiesOf(match)) {
                city_.addItem(Q(c));
            }
        }
        city_.setCurrentIndex(city_.count() > 0 ? 0 : -1);
        if (!p.city.empty()) {
            // The same scan as for age: an unmatched city leaves the last city selected.
            for (int i = 0; i < city_.count(); ++i) {
                city_.setCurrentIndex(i);
                if (city_.itemText(i) == Q(p.city)) {
                    break;
                }
            }
        }
    }
}

void CIMUserInfo::OnProvinceChanged(int index) {
    city_.clear();
    // index is the province's row as the regions table lists it, since the list was filled in that
    // order.
    for (const std::string& c : regions_.CitiesOf(index)) {
        city_.addItem(Q(c));
    }
    city_.setCurrentIndex(city_.count() > 0 ? 0 : -1);
}

void CIMUserInfo::OnPortraitClicked() {
    // In read-only mode or without a profile, the chooser is never run.
    if (readOnly || !profile || !choosePortrait) {
        return;
    }
    // A cancel or a negative number changes nothing, and 0 shows the first portrait.
    if (const auto chosen = choosePortrait(PortraitImageFor(profile->portrait)); chosen && *chosen >= 0) {
        SetPortrait(*chosen);
    }
}

void CIMUserInfo::OnOK() {
    // Read-only mode closes with IDOK and writes nothing.
    if (readOnly || !profile) {
        EndDialog(IDOK);
        return;
    }
    const std::string nickname = nickname_.text().toStdString();
    const NicknameCheck check = CheckNickname(nickname);
    if (check != NicknameCheck::Ok) {
        const QPoint at = nickname_.mapToGlobal(nickname_.rect().center());
        // The balloon points at the nickname field, and the dialog stays open so the user can fix
        // it.
        ShowBalloonMsg(NicknameRefusalText(check), &at, 2);
        return;
    }
    IMContact& p = *profile;
    p.fullName = fullName_.text().toStdString();
    p.id = imNumber_.text().toStdString();
    p.nickname = nickname;
    p.email = email_.text().toStdString();
    p.telephone = telephone_.text().toStdString();
    // The list index becomes the stored code: index 0 stores "0".
    p.sex = std::to_string(sex_.currentIndex());
    // The index maps back to the age: index 5 gives kFirstAge + 5.
    const int age = age_.currentIndex() + kFirstAge;
    p.age = std::to_string(age);
    p.ageGroup = AgeGroupFor(age);
    // An empty list keeps the stored province or city rather than writing an empty one.
    if (province_.count() > 0) {
        p.province = province_.currentText().toStdString();
    }
    if (city_.count() > 0) {
        p.city = city_.currentText().toStdString();
    }
    EndDialog(IDOK);
}

bool RunUserInfo(IMContact& contact, bool editable, QWidget* parent) {
    CIMUserInfo dialog(parent);
    dialog.profile = &contact;
    dialog.readOnly = !editable;
    // A read-only dialog closed with OK still returns false.
    return dialog.DoModal() == IDOK && editable;
}

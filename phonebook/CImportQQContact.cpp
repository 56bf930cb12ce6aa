// The QQ-mail import wizard.
#include "phonebook/CImportQQContact.h"

#include <QLabel>
#include <QPushButton>

#include "ui/FileDialogService.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

namespace {

constexpr const char* kQQMailSite = "https://mail.qq.com/";

}  // namespace

// The constructor lays every control out in dialog units through MapDialogRect, so the wizard
// scales with the dialog font; only the close button is placed in pixels.
CImportQQContact::CImportQQContact(QWidget* parent)
    : CExDialog(kTemplateId, parent),
      link_(new CLabel(this)),
      pathBox_(new QLineEdit(this)),
      close_(new CGdipButton(this)) {
    MarkSessionWindow(*this);
    title = QString::fromUtf8("导入QQ联系人");
    // Wide enough for the longest step on one line.
    resize(MapDialogRect(QRect(0, 0, 250, 150)).size());
    const char* steps[] = {"请按提示进行操作",
                           "第一步：",
                           "点击QQ面板“打开我的邮箱”图标，或",
                           "第二步：选择联系人菜单项，进入工具箱",
                           "第三步：导出邮箱联系人到本地（生成一份csv格式的文件）",
                           "第四步：点击浏览，选取上一步生成的csv文件"};
    // Each step gets a 10-unit label with a 12-unit pitch. The six steps cover y = 22 to 82, so y
    // ends at 94, the path box sits at 98 and the browse button at 97, clear of the import and
    // cancel buttons at 128.
    int y = 22;
    for (const char* step : steps) {
        auto* label = new QLabel(QString::fromUtf8(step), this);
        label->setGeometry(MapDialogRect(QRect(10, y, 235, 10)));
        y += 12;
    }
    // The link's row, 46, is the third step's line (22 + 2 × 12), so it follows that step's
    // trailing "或".
    link_->CreateControl(this, kLinkId, MapDialogRect(QRect(150, 46, 50, 10)));
    link_->SetText("登录QQ邮箱");
    link_->SetTextColor(RGB(22, 199, 187))
        .SetFontUnderline(TRUE)
        .SetLink(TRUE, FALSE)
        .SetLinkTarget(kQQMailSite);
    link_->SetLinkCursor(QCursor(Qt::PointingHandCursor));
    pathBox_->setGeometry(MapDialogRect(QRect(10, y + 4, 180, 13)));
    auto* browse = new QPushButton(QString::fromUtf8("浏览..."), this);
    browse->setGeometry(MapDialogRect(QRect(195, y + 3, 45, 15)));
    QObject::connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    auto* ok = new QPushButton(QString::fromUtf8("导入"), this);
    ok->setGeometry(MapDialogRect(QRect(140, 128, 48, 15)));
    // Import closes with IDOK; the caller then reads GetFilePath, which stays empty unless Browse
    // chose a file.
    QObject::connect(ok, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setGeometry(MapDialogRect(QRect(192, 128, 48, 15)));
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // The close button is 35 pixels wide and sits 36 pixels in from the right edge, on the top
    // row.
    close_->CreateControl(this, kCloseId, QRect(width() - 36, 0, 35, 20));
    close_->LoadStdImage(3006, SkinModule());
}

// If the file dialog is cancelled, the earlier path and the box's text are left as they were.
void CImportQQContact::Browse() {
    const std::optional<std::string> chosen = QuilloOpenFileName(
        GetSafeHwnd(), {"导入QQ联系人", "address.csv", "CSV Files (*.csv);;All Files (*)"});
    if (chosen) {
        path_ = *chosen;
        pathBox_->setText(QString::fromStdString(path_));
    }
}

BOOL CImportQQContact::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A click on the close button is routed to OnCancel, the same as 取消; every other command goes
    // to the base dialog.
    if (LOWORD(wParam) == kCloseId && HIWORD(wParam) == BN_CLICKED) {
        OnCancel();
        return TRUE;
    }
    return CExDialog::OnCommand(wParam, lParam);
}

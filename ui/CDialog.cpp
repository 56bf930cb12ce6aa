// Dialog runs, control lookup and dialog-unit conversion.
#include "ui/CDialog.h"

#include <QCloseEvent>

CDialog::CDialog(UINT templateId, QWidget* parent) : CWndImpl<QDialog>(parent), templateId_(templateId) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    EnsureInitialised();
    modalRun_ = true;
    const int result = exec();
    modalRun_ = false;
    return result;
}

BOOL CDialog::Create(CWnd* parent, bool child) {
    if (parent != nullptr) {
        setParent(parent->Widget(), child ? Qt::Widget : windowFlags());
    }
    EnsureInitialised();
    show();
    return TRUE;
}

void CDialog::EnsureInitialised() {
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
}

void CDialog::EndDialog(int result) {
    if (modalRun_) {
        ending_ = true;
        QDialog::done(result);
        ending_ = false;
    } else {
        setResult(result);
        hide();
    }
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::accept() {
    OnOK();
}

void CDialog::reject() {
    OnCancel();
}

void CDialog::done(int result) {
    // Only EndDialog ends a run; everything else goes through OnOK / OnCancel.
    if (ending_) {
        QDialog::done(result);
    } else if (result == QDialog::Accepted) {
        OnOK();
    } else {
        OnCancel();
    }
}

void CDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCancel();
}

CWnd* CDialog::GetDlgItem(int id) const {
    // Controls of windows this dialog merely owns (pop-ups, boxes) are theirs, not this dialog's:
    // an id may repeat there.
    const auto inOwnedWindow = [this](const QWidget* child) {
        for (const QWidget* w = child; w != nullptr && w != this; w = w->parentWidget()) {
            if (w->isWindow()) {
                return true;
            }
        }
        return false;
    };
    // The dialog's own controls first: a page inside it (the main window's IM page) may use the
    // same id for one of its controls, and the dialog's control is the one meant.
    for (const Qt::FindChildOptions depth : {Qt::FindDirectChildrenOnly, Qt::FindChildrenRecursively}) {
        const auto children = findChildren<QWidget*>(QString(), depth);
        for (QWidget* child : children) {
            if (inOwnedWindow(child)) {
                continue;
            }
            auto* window = dynamic_cast<CWnd*>(child);
            if (window != nullptr && window->GetDlgCtrlID() == id) {
                return window;
            }
        }
    }
    return nullptr;
}

QRect CDialog::MapDialogRect(const QRect& du) const {
    auto mapX = [this](int v) { return (v * baseX_ + 2) / 4; };
    auto mapY = [this](int v) { return (v * baseY_ + 4) / 8; };
    return QRect(mapX(du.x()), mapY(du.y()), mapX(du.width()), mapY(du.height()));
}

QPoint CDialog::MapDialogPoint(const QPoint& du) const {
    return MapDialogRect(QRect(du, QSize(0, 0))).topLeft();
}

void CDialog::SetDialogBaseUnits(int baseX, int baseY) {
    baseX_ = baseX;
    baseY_ = baseY;
}

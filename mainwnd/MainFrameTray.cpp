// The main window's tray icon and menu, its popup menus, and what it does before a widget gets
// a mouse or key event: the hover pop-ups with their timers and docking, and the signature box.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "account/PopupPlacement.h"
#include "mainwnd/DialogControls.h"
#include "mainwnd/MainFrameDlg.h"
#include "mainwnd/MainMenuRules.h"
#include "mainwnd/dial/DialPanel.h"
#include "ui/MenuResource.h"
#include "ui/WindowRegistry.h"

// Hands every event of the application to the main window first.
class MainFrameDlg::PreTranslateFilter : public QObject {
public:
    // The filter keeps only a reference, so the frame must outlive it; RemovePreTranslate detaches
    // the filter and destroys it.
    explicit PreTranslateFilter(MainFrameDlg& frame) : frame_(frame) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, this sees each event of every object before that object
        // does. Returning true swallows the event; false lets it go on to the watched object.
        return frame_.PreTranslateMessage(watched, event);
    }

private:
    MainFrameDlg& frame_;
};

namespace {

// Recurses into submenus and disables only leaf actions whose data holds an id found in greyed.
// Actions with no data, such as separators, are left alone, and nothing is ever re-enabled.
void GreyItems(QMenu& menu, const std::set<int>& greyed) {
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            GreyItems(*sub, greyed);
        } else if (action->data().isValid() && greyed.count(action->data().toInt())) {
            action->setEnabled(false);
        }
    }
}

QRect WorkAreaOf(const QWidget& window) {
    // Falls back to the primary screen when the window has none yet, and to a fixed rectangle when
    // there is no screen at all.
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

void MainFrameDlg::InstallPreTranslate() {
    // The signature box is created before the filter goes in, because PreTranslateMessage compares
    // incoming events against signatureBox_.
    CreateSignatureBox();
    preTranslate_ = std::make_unique<PreTranslateFilter>(*this);
    qApp->installEventFilter(preTranslate_.get());
}

void MainFrameDlg::RemovePreTranslate() {
    // Does nothing when no filter is installed, so a repeated call is harmless.
    if (preTranslate_) {
        qApp->removeEventFilter(preTranslate_.get());
        preTranslate_.reset();
    }
}

LRESULT MainFrameDlg::OnTrayNotify(WPARAM, LPARAM lParam) {
    // lParam carries the mouse message from the tray icon. A left press stops the flashing, a
    // right release opens the tray menu at the cursor, and a double click restores the window.
    switch (static_cast<UINT>(lParam)) {
        case WM_LBUTTONDOWN:
            StopTrayFlash();
            // While the login dialog stands in, the click does what it does before the first
            // login: the pending notice waits for the session to come back.
            if (!fallenBack_) {
                core_.Im().OnNoticeClicked();
            }
            break;
        case WM_RBUTTONUP:
            ShowTrayMenu(QCursor::pos());
            break;
        case WM_LBUTTONDBLCLK:
            RestoreFromTray();
            break;
        default:
            break;
    }
    return 0;
}

QMenu* MainFrameDlg::ShowTrayMenu(const QPoint& where) {
    // The popup is built from the resource's first child. There is no menu when the resource is
    // missing or has no children.
    const std::optional<MenuItem> menu = LoadMenuResource(kTrayMenuId);
    if (!menu || menu->children.empty()) {
        return nullptr;
    }
    const bool imOnline = core_.Im().LoggedIn();
    CIMpanel* imPage = ImPanel();
    const bool hasCandidates = imPage && !imPage->Suggestions().List().Rows().empty();
    const HWND self = GetSafeHwnd();
    // A chosen item posts WM_COMMAND to the window's own queue, so the command runs after the menu
    // has returned, not inside its callback.
    QMenu* shown = BuildMenu(menu->children.front(), this, [self](int id) {
        ::PostMessage(self, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    });
    GreyItems(*shown, GreyedTrayItems(SessionLive(), imOnline, hasCandidates));
    // The menu deletes itself on close. Closing any previous menu first keeps at most one of these
    // menus open at a time.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    if (shownMenu_) {
        shownMenu_->close();
    }
    shownMenu_ = shown;
    activateWindow();
    shown->popup(where);
    return shown;
}

QPoint MenuPlaceBesideButton(const QPoint& buttonTopLeft, const QSize& button, const QSize& menu,
                             const QRect& screen) {
    // Upwards, the menu's bottom lines up with the button's bottom, so it stays beside it.
    QPoint at(buttonTopLeft.x() + button.width(), buttonTopLeft.y());
    if (screen.isEmpty()) {
        return at;
    }
    // QRect::bottom() is top+height-1, hence the +1. Example: button at (100,700) sized 80x24,
    // menu 150x200, screen (0,0,1920,768). Then at=(180,700); 700+200 > 768, so y = max(0,
    // 724-200) = 524; 180+150 fits, so x stays 180.
    if (at.y() + menu.height() > screen.bottom() + 1) {
        at.setY(std::max(screen.top(), buttonTopLeft.y() + button.height() - menu.height()));
    }
    if (at.x() + menu.width() > screen.right() + 1) {
        at.setX(std::max(screen.left(), buttonTopLeft.x() - menu.width()));
    }
    return at;
}

// Works like the tray menu but greys nothing. It also returns nothing when no control has
// buttonId.
QMenu* MainFrameDlg::ShowButtonMenu(int menuId, int buttonId) {
    const std::optional<MenuItem> menu = LoadMenuResource(menuId);
    CWnd* button = GetDlgItem(buttonId);
    if (!menu || menu->children.empty() || !button) {
        return nullptr;
    }
    const HWND self = GetSafeHwnd();
    QMenu* shown = BuildMenu(menu->children.front(), this, [self](int id) {
        ::PostMessage(self, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    });
    shown->setAttribute(Qt::WA_DeleteOnClose);
    if (shownMenu_) {
        shownMenu_->close();
    }
    shownMenu_ = shown;
    QWidget* widget = button->Widget();
    // sizeHint stands in for the size because the menu is not shown yet. A button with no screen
    // passes an empty rect, so no clamping happens.
    shown->popup(MenuPlaceBesideButton(widget->mapToGlobal(QPoint(0, 0)), widget->size(), shown->sizeHint(),
                                       widget->screen() ? widget->screen()->availableGeometry() : QRect()));
    return shown;
}

bool MainFrameDlg::PreTranslateMessage(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            // Return or Enter in the signature box ends the editing and is consumed, so the box
            // never receives the key. Other keys pass through.
            if (watched == signatureBox_ && editingSignature_) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    OnSignatureKillFocus();
                    return true;
                }
            }
            return false;
        case QEvent::FocusOut:
            if (watched == signatureBox_ && editingSignature_) {
                // Losing focus also ends the editing, but the event still reaches the box.
                OnSignatureKillFocus();
            }
            return false;
        case QEvent::MouseButtonPress: {
            // Only left presses on widgets close the pop-ups. A press counts as inside a pop-up
            // when it lands on the pop-up or on any descendant of it.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !watched->isWidgetType()) {
                return false;
            }
            auto* target = static_cast<QWidget*>(watched);
            const auto inside = [target](QWidget* popup) {
                return popup && (popup == target || popup->isAncestorOf(target));
            };
            // A click in the dialed-number list picks a number there; anywhere else closes it.
            if (DialPanel* dial = GetDialPanel(); dial && !inside(&dial->DialedList())) {
                dial->HideDialedNumberList();
            }
            if (accountPopup_ && !inside(accountPopup_)) {
                accountPopup_->hide();
            }
            // weatherPinned_ is the callback given with the popup; the composition passes one that
            // reports whether the weather popup is choosing a city. While it returns true, outside
            // presses leave the popup open.
            if (weatherPopup_ && !inside(weatherPopup_) && !(weatherPinned_ && weatherPinned_())) {
                weatherPopup_->hide();
            }
            // By where the press is, not by the widget: a press the signature label does not take
            // travels on to its parents, and must not end the editing that it has just begun.
            if (editingSignature_ && signatureBox_) {
                const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                if (!signatureBox_->rect().contains(signatureBox_->mapFromGlobal(global))) {
                    OnSignatureKillFocus();
                }
            }
            return false;
        }
        case QEvent::MouseMove:
            // Only moves over widgets of the main window itself drive the hover logic. Moves over
            // the separate pop-up windows are ignored here.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
                const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                OnAvatarHover(global);
                OnWeatherHover(global);
            }
            return false;
        default:
            return false;
    }
}

void MainFrameDlg::OnAvatarHover(const QPoint& global) {
    const QRect avatar(avatarButton_.mapToGlobal(QPoint(0, 0)), avatarButton_.size());
    const bool inside = avatar.contains(global);
    // Acts only when the pointer crosses the avatar's edge. Entering schedules a show after 100 ms
    // and cancels any pending hide; leaving does the reverse with a 500 ms hide. So a pass over
    // the avatar shorter than 100 ms never shows the popup.
    if (inside == avatarHovered_) {
        return;
    }
    avatarHovered_ = inside;
    if (inside) {
        KillTimer(kTimerHideAccountPopup);
        SetTimer(kTimerShowAccountPopup, 100);
    } else {
        KillTimer(kTimerShowAccountPopup);
        SetTimer(kTimerHideAccountPopup, 500);
    }
}

void MainFrameDlg::OnWeatherHover(const QPoint& global) {
    QRect icon(weatherButton_.mapToGlobal(QPoint(0, 0)), weatherButton_.size());
    // The icon's hit area is trimmed by 2 pixels at the bottom.
    icon.setHeight(icon.height() - 2);
    const bool pinned = weatherPinned_ && weatherPinned_();
    if (icon.contains(global)) {
        // weatherHoverState_ is 2 over the icon, 1 once the pointer has left it, and 0 after the
        // hide timer fires.
        weatherHoverState_ = 2;
        weatherHoverSeen_ = true;
        KillTimer(kTimerHideWeatherPopup);
        if (!pinned && weatherPopup_ && !weatherPopup_->isVisible()) {
            ShowWeatherPopupDocked();
        }
        return;
    }
    weatherHoverState_ = 1;
    // The hide timer starts only if the icon has been hovered since the last hide and no hide is
    // already pending. Without the HasTimer check, every move would restart the 500 ms count.
    if (weatherHoverSeen_ && !pinned && !HasTimer(kTimerHideWeatherPopup)) {
        SetTimer(kTimerHideWeatherPopup, 500);
    }
}

void MainFrameDlg::ShowAccountPopupDocked() {
    if (!accountPopup_) {
        return;
    }
    const int avatarTop = avatarButton_.mapToGlobal(QPoint(0, 0)).y();
    accountPopup_->move(AccountPopupPosition(frameGeometry(), accountPopup_->size(), avatarTop));
    accountPopup_->show();
    // Showing one docked pop-up hides the other, so these methods leave at most one of them
    // visible.
    if (weatherPopup_) {
        weatherPopup_->hide();
    }
}

void MainFrameDlg::ShowWeatherPopupDocked() {
    if (!weatherPopup_) {
        return;
    }
    weatherPopup_->move(WeatherPopupPosition(frameGeometry(), weatherPopup_->size(), WorkAreaOf(*this)));
    weatherPopup_->show();
    weatherPopup_->raise();
    if (accountPopup_) {
        accountPopup_->hide();
    }
}

void MainFrameDlg::OnPopupTimer(UINT_PTR id) {
    switch (id) {
        case kTimerShowAccountPopup:
            // Each timer kills itself first, which makes it fire once.
            KillTimer(id);
            ShowAccountPopupDocked();
            break;
        case kTimerHideAccountPopup:
            KillTimer(id);
            if (accountPopup_) {
                accountPopup_->hide();
            }
            break;
        case kTimerHideWeatherPopup:
            KillTimer(id);
            weatherHoverState_ = 0;
            // Clearing weatherHoverSeen_ keeps later moves outside the icon from re-arming the
            // hide timer until the icon is hovered again.
            weatherHoverSeen_ = false;
            if (weatherPopup_) {
                weatherPopup_->hide();
            }
            break;
        default:
            break;
    }
}

BOOL MainFrameDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // A notification from control 1169 opens signature editing and counts as handled. Every other
    // notification goes to the base dialog.
    if (static_cast<int>(wParam) == 1169) {
        OnEditSignature();
        return TRUE;
    }
    return CTabDialog::OnNotify(wParam, lParam, result);
}

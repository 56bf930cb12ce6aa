// Layout, painting and clicks of the tab strip.
#include "ui/CTabCtrlWnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/ColorRef.h"
#include "ui/SharedResources.h"
#include "ui/SkinDraw.h"

// Lays out, paints and hit-tests a strip of TabItem entries kept in insertion order, and turns a
// click on a tab into page switching on the TabPageHost. paintEvent gets each tab's rectangle from
// TabRect and hands it to TabItem::Draw, which stores it together with the inset hit rectangle.
// HitTest, and so every click, uses the rectangles from the last paint; before the first paint
// every hit rectangle is empty. Selection is a flag on each item plus currentTab_. This global
// holds the handle of the last strip that Create ran on.
HWND g_tabCtrlHwnd = kNullHwnd;

TabItem::TabItem(std::string text_, int id_, std::string url_)
    : text(std::move(text_)), url(std::move(url_)), id(id_) {
    // Every tab loads the same picture. When it is missing, the null image fails Draw's size test
    // and goes to DrawImageInRect.
    LoadImageFromResource(SkinModule(), 3147, image);
}

void TabItem::Draw(const QRect& r, QPainter& dc, const QPoint& cursor, const QFont& font) {
    rect = r;
    // The hit area leaves out 20 pixels on each side, so where two tabs overlap neither is hit.
    // Example: tab 0 spans x 5..132 and hits 25..112, while tab 1 starts at 113.
    hitRect = r.adjusted(20, 2, -20, -2);
    QColor ink = Qt::white;
    // The hover colour applies only over the hit area, and selection overrides it with black.
    if (hitRect.contains(cursor)) {
        ink = ColorRefToQColor(0x8BE5FF);
    }
    if (selected) {
        ink = Qt::black;
        // When the picture is exactly the tab's size it is drawn at its own size; otherwise
        // DrawImageInRect is given the whole rectangle.
        if (image.size() == r.size()) {
            DrawImageCentered(QRect(r.topLeft(), image.size()), dc, image);
        } else {
            DrawImageInRect(r, image, dc);  // a narrowed tab (a crowded strip)
        }
    }
    dc.setFont(font);
    dc.setPen(ink);
    // 50 pixels into a full-width tab; as far in proportion into a narrowed one.
    const QRect textRect(QPoint(r.left() + 50 * r.width() / 128, r.top() + 8), r.bottomRight());
    const QString caption =
        dc.fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight, textRect.width());
    dc.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}

CTabCtrlWnd::CTabCtrlWnd(TabPageHost* host) : host_(host) {
    // Tracking delivers moves without a button held; mouseMoveEvent turns them into repaints for
    // the hover colour.
    setMouseTracking(true);
    font_ = MakeFont(18, 400, "黑体");
    // The defaults are added at construction, so later AddTab calls come after ids 0 to 2.
    AddDefaultTabs();
}

CTabCtrlWnd::~CTabCtrlWnd() = default;

BOOL CTabCtrlWnd::Create(CWnd* parent, const QRect& rect) {
    if (parent == nullptr) {
        return FALSE;
    }
    CreateControl(parent, 1158, rect);
    g_tabCtrlHwnd = GetSafeHwnd();
    stripRect_ = rect;
    return TRUE;
}

BOOL CTabCtrlWnd::AddTab(const std::string& text, int id, const std::string& url) {
    // Duplicate ids are accepted. SelectTab then selects every tab with that id, and currentTab_
    // ends on the last one.
    tabs_.push_back(std::make_unique<TabItem>(text, id, url));
    return TRUE;
}

void CTabCtrlWnd::AddDefaultTabs() {
    AddTab("聊天", 0, "");
    AddTab("短信", 1, "");
    AddTab("工具", 2, kToolsPageUrl);
}

// Only flags, currentTab_ and the host change here; the strip shows the new selection at its next
// paint.
void CTabCtrlWnd::SelectTab(int id) {
    for (auto& tab : tabs_) {
        if (tab->id == id) {
            tab->selected = true;
            currentTab_ = tab.get();
            ShowTabPage(tab.get());
        } else {
            tab->selected = false;
        }
    }
}

void CTabCtrlWnd::ShowTabPage(TabItem* tab) {
    if (tab != nullptr && host_ != nullptr) {
        // Id 0 shows chat. Id 1 switches only when the host has an SMS page. Ids 2 and 3 load the
        // tab's url into the tools page before showing it. Other ids switch nothing.
        switch (tab->id) {
            case 0:
                host_->ShowChatWindow(true);
                host_->ShowToolsPage(false);
                if (host_->HasSmsPage()) {
                    host_->ShowSmsPage(false);
                }
                break;
            case 1:
                if (host_->HasSmsPage()) {
                    host_->ShowChatWindow(false);
                    host_->ShowToolsPage(false);
                    host_->ShowSmsPage(true);
                }
                break;
            case 2:
            case 3:
                host_->OpenToolsUrl(tab->url);
                host_->ShowChatWindow(false);
                host_->ShowToolsPage(true);
                if (host_->HasSmsPage()) {
                    host_->ShowSmsPage(false);
                }
                break;
            default:
                break;
        }
    }
    // The cursor is reset on every path, even with no host or no tab.
    unsetCursor();
}

TabItem* CTabCtrlWnd::HitTest(const QPoint& point) {
    for (auto& tab : tabs_) {
        if (tab->hitRect.contains(point)) {
            return tab.get();
        }
    }
    return nullptr;
}

void CTabCtrlWnd::CaptureParentBackground(const QPixmap& parentPicture) {
    background_ = CaptureUnderChild(parentPicture, *this);
}

QRect CTabCtrlWnd::TabRect(const QRect& client, int index) {
    return TabRect(client, index, 0);
}

QRect CTabCtrlWnd::TabRect(const QRect& client, int index, int count) {
    constexpr int kWidth = 128;
    constexpr int kOverlap = 20;
    constexpr int kMargin = 5;
    int width = kWidth;
    // Example: 5 tabs need 5 + 4*108 + 128 = 565 pixels. In a 400-wide strip each becomes (400 - 5
    // + 80)/5 = 95 wide and 75 apart, so the last ends at 5 + 300 + 95 = 400. A tab never gets
    // narrower than 21.
    if (count > 0 && kMargin + (count - 1) * (kWidth - kOverlap) + kWidth > client.width()) {
        width = std::max(kOverlap + 1, (client.width() - kMargin + (count - 1) * kOverlap) / count);
    }
    const int left = client.left() + kMargin + index * (width - kOverlap);
    // Tabs are 26 high and sit on the client's bottom edge.
    return QRect(left, client.bottom() + 1 - 26, width, 26);
}

void CTabCtrlWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!background_.isNull()) {
        p.drawPixmap(0, 0, background_);
    }
    // The cursor is read at paint time, so the hover colour follows whatever caused the repaint.
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    int index = 0;
    const int count = static_cast<int>(tabs_.size());
    for (auto& tab : tabs_) {
        // Drawn in list order, so each later tab paints over the overlap of the one before it.
        tab->Draw(TabRect(rect(), index++, count), p, cursor, font_);
    }
}

void CTabCtrlWnd::mousePressEvent(QMouseEvent* event) {
    setFocus();
    TabItem* tab = HitTest(event->position().toPoint());
    if (tab != nullptr) {
        // Clicking the current tab still calls ShowTabPage, which calls OpenToolsUrl again for
        // tools tabs.
        tab->selected = true;
        if (tab != currentTab_) {
            if (currentTab_ != nullptr) {
                currentTab_->selected = false;
            }
            currentTab_ = tab;
            update();
        }
        ShowTabPage(tab);
    }
    unsetCursor();
    CWndImpl<QWidget>::mousePressEvent(event);
}

void CTabCtrlWnd::mouseMoveEvent(QMouseEvent* event) {
    // Every move repaints the whole strip, so the hover colour follows the cursor.
    update();
    CWndImpl<QWidget>::mouseMoveEvent(event);
}

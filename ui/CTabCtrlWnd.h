// The strip of text tabs along the bottom of the main window ("聊天", "短信", "工具" and web
// channels); a click shows the chat window, the SMS page or the tools page through the host.
#pragma once

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <list>
#include <memory>
#include <string>

#include "ui/CWnd.h"

// What the strip switches; the main window implements it.
class TabPageHost {
public:
    virtual ~TabPageHost() = default;
    virtual void ShowChatWindow(bool show) = 0;
    virtual void ShowToolsPage(bool show) = 0;
    virtual bool HasSmsPage() const = 0;
    virtual void ShowSmsPage(bool show) = 0;
    virtual void OpenToolsUrl(const std::string& url) = 0;
};

struct TabItem {
    TabItem(std::string text, int id, std::string url);
    void Draw(const QRect& r, QPainter& dc, const QPoint& cursor, const QFont& font);

    QRect rect;     // as last painted
    QRect hitRect;  // rect inset by 20 left and right, 2 top and bottom
    QImage image;   // PNG 3147 of the skin: the selected-tab picture; null when missing
    bool selected = false;
    std::string text;
    std::string url;
    int id;
};

class CTabCtrlWnd : public CWndImpl<QWidget> {
public:
    explicit CTabCtrlWnd(TabPageHost* host = nullptr);
    ~CTabCtrlWnd() override;

    // Makes the strip a child of the parent at the rectangle, control id 1158.
    BOOL Create(CWnd* parent, const QRect& rect);
    BOOL AddTab(const std::string& text, int id, const std::string& url);
    void AddDefaultTabs();
    void SelectTab(int id);
    void ShowTabPage(TabItem* tab);
    TabItem* HitTest(const QPoint& point);
    void CaptureParentBackground(const QPixmap& parentPicture);
    void SetHost(TabPageHost* host) { host_ = host; }

    const std::list<std::unique_ptr<TabItem>>& Tabs() const { return tabs_; }
    TabItem* CurrentTab() const { return currentTab_; }
    // The rectangle of the i-th tab for a client rectangle (pure layout rule): 128 pixels wide,
    // each starting 20 pixels before the previous one's right edge.
    static QRect TabRect(const QRect& client, int index);
    // The same for a strip of `count` tabs: when they would not all fit, every tab is narrowed
    // alike (the overlaps stay 20 pixels) so that the last one ends inside the strip.
    static QRect TabRect(const QRect& client, int index, int count);

    // A path on the service's web site: the tools page puts it under the site's address.
    static constexpr const char* kToolsPageUrl = "/tools.html";

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TabPageHost* host_;
    QPixmap background_;
    QRect stripRect_;
    TabItem* currentTab_ = nullptr;
    std::list<std::unique_ptr<TabItem>> tabs_;
    QFont font_;
};

extern HWND g_tabCtrlHwnd;

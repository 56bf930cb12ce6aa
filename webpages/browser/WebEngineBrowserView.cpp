// The real browser view: Qt WebEngine, in the page host (a process of its own). Pages get no
// bridge into the program (no web channel), cannot read local files, and load only http(s)
// addresses; the confined window (sign-up) stays on its first host.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "webpages/NavigationRule.h"
#include "webpages/UserInputGate.h"
#include "webpages/WebAddress.h"
#include "webpages/browser/WebEngineBrowserView.h"

namespace {

// Sub-resources from anything but the web (file:, qrc: and other local schemes) are blocked too;
// data: and blob: stay, pages build images and workers from them.
class WebOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme().toLower();
        if (scheme != "http" && scheme != "https" && scheme != "data" && scheme != "blob") {
            info.block(true);
        }
    }
};

// One profile for every page of the run, kept in memory only: nothing the pages store outlives
// the program.
QWebEngineProfile* SharedProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setUrlRequestInterceptor(new WebOnlyInterceptor(profile));
        QWebEngineSettings* settings = profile->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    }
    return profile;
}

// A page the engine asks for when a link wants a new window: its first address goes where a
// followed link would go, then it is discarded.
class NewWindowPage : public QWebEnginePage {
public:
    NewWindowPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> follow)
        : QWebEnginePage(profile, nullptr), follow_(std::move(follow)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (follow_) {
            follow_(url);
            follow_ = nullptr;
        }
        deleteLater();
        return false;
    }

private:
    std::function<void(const QUrl&)> follow_;
};

class GuardedPage : public QWebEnginePage {
public:
    GuardedPage(QWebEngineProfile* profile, QObject* parent, const BrowserPolicy& policy)
        : QWebEnginePage(profile, parent), policy_(policy) {}

    // The host the confined window stays on, fixed by its first load.
    std::string confinedAuthority;
    // Set for the one stand-in page that Navigate loads itself (see there).
    bool standInPending = false;
    // The user's own presses in the page: what lets a link out of the confined window.
    UserInputGate userInput;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (standInPending && isMainFrame && url.scheme() == QLatin1String("data")) {
            standInPending = false;
            return true;
        }
        const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
        const std::string confined = policy_.confineToFirstHost ? confinedAuthority : std::string();
        switch (DecideNavigation(target, confined, type == NavigationTypeLinkClicked && isMainFrame)) {
            case NavigationVerdict::e_load:
                return true;
            case NavigationVerdict::e_open_outside:
                // The engine reports a script's click on a link as a clicked link too.
                if (policy_.openOutside && userInput.Take(UserInputGate::Clock::now())) {
                    policy_.openOutside(target);
                }
                return false;
            case NavigationVerdict::e_refuse:
                return false;
        }
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override {
        QPointer<GuardedPage> self(this);
        return new NewWindowPage(profile(), [self](const QUrl& url) {
            if (self) {
                self->FollowFromNewWindow(url);
            }
        });
    }

private:
    // A link meant for a new window: same rule as a clicked link, but a page that may load stays
    // in this window.
    void FollowFromNewWindow(const QUrl& url) {
        const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
        const std::string confined = policy_.confineToFirstHost ? confinedAuthority : std::string();
        const NavigationVerdict verdict = DecideNavigation(target, confined, true);
        if (verdict == NavigationVerdict::e_load) {
            load(url);
        } else if (verdict == NavigationVerdict::e_open_outside && policy_.openOutside &&
                   userInput.Take(UserInputGate::Clock::now())) {
            policy_.openOutside(target);
        }
    }

    BrowserPolicy policy_;
};

class WebEngineBrowserView : public BrowserView {
public:
    WebEngineBrowserView(QWidget* parent, const BrowserPolicy& policy) : policy_(policy) {
        view_ = new QWebEngineView(parent);
        page_ = new GuardedPage(SharedProfile(), view_, policy);
        page_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, policy.scrollBars);
        view_->setPage(page_);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        // A page nobody sees keeps no renderer process: hidden (its window closed or hidden), it
        // is discarded, which frees its renderer; shown again, the engine makes it active and
        // loads it anew (the windows load their address on every showing anyway).
        QObject::connect(page_, &QWebEnginePage::visibleChanged, page_, [page = page_.data()](bool visible) {
            if (!visible && page->lifecycleState() != QWebEnginePage::LifecycleState::Discarded) {
                page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
            }
        });
        QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool ok) {
            // Whatever happened to the stand-in, no later data: page gets in on its pass.
            page_->standInPending = false;
            if (onLoadFinished) {
                onLoadFinished(ok);
            }
        });
    }

    ~WebEngineBrowserView() override {
        if (view_) {
            // The page first: it must not outlive the profile's users it belongs to.
            view_->setPage(nullptr);
            delete page_.data();
            delete view_.data();
        }
    }

    QWidget* Widget() override { return view_; }

    bool Navigate(const std::string& url) override {
        if (!view_ || !IsWebAddress(url)) {
            return false;
        }
        if (page_->confinedAuthority.empty()) {
            page_->confinedAuthority = WebAddressAuthority(url);
        }
        const QString text = QString::fromStdString(url);
        const QUrl parsed(text, QUrl::StrictMode);
        if (parsed.isValid()) {
            view_->load(parsed);
            return true;
        }
        // The service's own "%u" escapes are no valid percent-encoding, and QUrl would re-encode
        // their '%' as "%25". The page's address parser keeps them as they are, so such an address
        // is handed to a tiny stand-in page of our own that goes there at once.
        QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        quoted = quoted.mid(1, quoted.size() - 2).replace(QLatin1String("</"), QLatin1String("<\\/"));
        page_->standInPending = true;
        page_->setHtml(QStringLiteral("<!DOCTYPE html><script>location.replace(%1);</script>").arg(quoted));
        return true;
    }

    void ReadBodyHtml(std::function<void(const std::string& html)> done) override {
        // Run apart from the page's own scripts, so that they cannot change what is read.
        Run(QStringLiteral("document.body ? document.body.innerHTML : ''"),
            QWebEngineScript::ApplicationWorld, std::move(done));
    }

    void NoteUserInput(bool press) {
        if (!page_) {
            return;
        }
        if (press) {
            page_->userInput.Press(UserInputGate::Clock::now());
        } else {
            page_->userInput.Release(UserInputGate::Clock::now());
        }
    }

    void Run(const QString& script, quint32 world, std::function<void(const std::string& result)> done) {
        if (!page_) {
            return;
        }
        page_->runJavaScript(script, world, [done = std::move(done)](const QVariant& result) {
            done(result.toString().toStdString());
        });
    }

private:
    BrowserPolicy policy_;
    QPointer<QWebEngineView> view_;
    QPointer<GuardedPage> page_;
};

}  // namespace

std::unique_ptr<BrowserView> CreateWebEngineBrowserView(QWidget* parent, const BrowserPolicy& policy) {
    return std::make_unique<WebEngineBrowserView>(parent, policy);
}

void RunPageScript(BrowserView& view, const QString& script,
                   std::function<void(const std::string& result)> done) {
    static_cast<WebEngineBrowserView&>(view).Run(script, QWebEngineScript::MainWorld, std::move(done));
}

void NoteUserInput(BrowserView& view, bool press) {
    static_cast<WebEngineBrowserView&>(view).NoteUserInput(press);
}

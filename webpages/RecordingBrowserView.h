// A browser view for tests without the engine: it records what it is asked to load and reports
// loads that the test completes by hand, with the body the test gives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "webpages/BrowserFactory.h"

class RecordingBrowserView : public BrowserView {
public:
    explicit RecordingBrowserView(QWidget* parent, BrowserPolicy policy);

    QWidget* Widget() override { return widget_; }
    bool Navigate(const std::string& url) override;
    void ReadBodyHtml(std::function<void(const std::string& html)> done) override;

    // The test's side: the last load ends with this body.
    void FinishLoad(const std::string& bodyHtml, bool ok = true);

    std::vector<std::string> loads;    // every address loaded, in order
    std::vector<std::string> refused;  // every address Navigate turned down
    BrowserPolicy policy;

private:
    QWidget* widget_;
    std::string body_;
};

// Every view the factory made, newest last (the views belong to their windows: read them only
// while those live).
struct RecordingBrowsers {
    std::vector<RecordingBrowserView*> views;
    RecordingBrowserView* Last() const { return views.empty() ? nullptr : views.back(); }
};

// A factory of recording views that notes each in `made` (which must outlive the factory's use).
BrowserFactory RecordingBrowserFactory(RecordingBrowsers& made);

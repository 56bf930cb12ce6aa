/*
 * Owns the search form and the result dialog and creates each one on first use, handing it the
 * parent and only the hooks it needs. Search replies are routed to them on the UI thread. The
 * result dialog holds a reference to the form, so Results creates the form first. Because results_
 * is declared after form_, the dialog is destroyed before the form it refers to.
 */
#include "im/search/IMSearchWindows.h"

#include "ui/UiThread.h"

IMSearchWindows::IMSearchWindows(Hooks hooks, QWidget* parent) : hooks_(std::move(hooks)), parent_(parent) {}

IMSearchWindows::~IMSearchWindows() = default;

CIMSearchRoster& IMSearchWindows::Form() {
    if (!form_) {
        CIMSearchRoster::Hooks h;
        h.loggedIn = hooks_.loggedIn;
        h.search = hooks_.search;
        form_ = std::make_unique<CIMSearchRoster>(h, parent_);
        // The Window flag makes each dialog a top-level window even though it has a parent.
        form_->setWindowFlag(Qt::Window);
    }
    return *form_;
}

CIMSearchResultDlg& IMSearchWindows::Results() {
    if (!results_) {
        CIMSearchResultDlg::Hooks h;
        h.addFriend = hooks_.addFriend;
        h.sendMessage = hooks_.sendMessage;
        results_ = std::make_unique<CIMSearchResultDlg>(Form(), h, parent_);
        results_->setWindowFlag(Qt::Window);
    }
    return *results_;
}

void IMSearchWindows::ShowSearch() {
    CheckUiThread("IMSearchWindows::ShowSearch");
    CIMSearchRoster& form = Form();
    form.Create();
    form.raise();
    form.activateWindow();
}

void IMSearchWindows::OnSearchReply(const IMEvent& event) {
    CheckUiThread("IMSearchWindows::OnSearchReply");
    // An error reaches only a form that already exists; none is created for it.
    if (event.kind == IMEV_SEARCH_ERROR) {
        if (form_) {
            form_->ShowNoResult();
        }
        return;
    }
    if (event.kind != IMEV_SEARCH_RESULT) {
        return;
    }
    // Each non-null item is copied, so the dialog owns its rows apart from the event.
    std::list<std::unique_ptr<quillo::SearchFieldStruct>> copies;
    for (const auto& item : event.results) {
        if (item) {
            copies.push_back(std::make_unique<quillo::SearchFieldStruct>(*item));
        }
    }
    CIMSearchResultDlg& results = Results();
    results.SetResults(std::move(copies));
    // The rows are filled before Create shows the dialog.
    results.Fill();
    results.Create();
    results.raise();
}

// Opens a page of the service whose query carries the user's credentials without putting them on
// a command line (which every local user can read in the process list): the query becomes the
// hidden fields of a form in a private (0600) local page that submits itself, and only that
// page's path goes to the browser. The pages are removed when the opener goes. The account
// service hands it the web client's page addresses.
#pragma once

#include <functional>
#include <string>
#include <vector>

class FormPageOpener {
public:
    // launch: hands a local file path to the browser (default: the desktop's opener, whose
    // failure the user is told of).
    using Launch = std::function<bool(const std::string& path)>;
    explicit FormPageOpener(Launch launch = {});
    ~FormPageOpener();
    FormPageOpener(const FormPageOpener&) = delete;
    FormPageOpener& operator=(const FormPageOpener&) = delete;

    // False when the page could not be made or handed on.
    bool Open(const std::string& url);

    // The page that submits the URL's query to its address (http or https only; empty otherwise).
    static std::string FormPage(const std::string& url);
    const std::vector<std::string>& Pages() const { return pages_; }

private:
    Launch launch_;
    std::vector<std::string> pages_;
};

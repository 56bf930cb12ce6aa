// Which page and window of the main window talks to which service of the core. The composition
// makes the pages (dial, phone book, IM) and puts them into the main window's tabs, makes the
// windows beside it (chat window, user search, the account's pop-ups and pages) and the adapters
// that are the services' views, and connects each to its service. The main window keeps what it
// makes; letting it go detaches every view from its service before any window goes.
//
//   RegistrationService --> RegistrationWindows --> main window, login dialog
//   WebReplyRouter      --> WebReplyWindows     --> main window, IM page, dial service
//   DialService         --> dial panel (its own view), MainWindowForDial --> main window
//   IMService           --> MainWindowImView --> IM page, main window; chat window; search
//   PhoneBookService    --> phone book page;  AccountService --> AccountWindows
#pragma once

#include <memory>

class AccountWindows;
class AppCore;
class CIMChatDLG;
class CIMpanel;
class ContactPanel;
class DialPanel;
class IMSearchWindows;
class MainFrameDlg;
class MainWindowForDial;
class MainWindowImView;
class RegistrationWindows;
class WebReplyWindows;

// What the composition makes for the main window.
struct MainWindowParts {
    explicit MainWindowParts(AppCore& core);
    // Detaches the views from the services, then the windows go.
    ~MainWindowParts();
    MainWindowParts(const MainWindowParts&) = delete;
    MainWindowParts& operator=(const MainWindowParts&) = delete;

    AppCore& core;
    // The pages.
    std::unique_ptr<DialPanel> dialPanel;
    std::unique_ptr<ContactPanel> contactPanel;
    std::unique_ptr<CIMpanel> imPanel;
    // The windows beside the main window.
    std::unique_ptr<CIMChatDLG> chatWindow;
    std::unique_ptr<IMSearchWindows> search;
    std::unique_ptr<AccountWindows> account;
    // The services' views over the windows.
    std::unique_ptr<MainWindowForDial> dialFrame;
    std::unique_ptr<MainWindowImView> imView;
    std::unique_ptr<RegistrationWindows> registration;
    std::unique_ptr<WebReplyWindows> webReplies;
};

// Makes the main window's pages and windows and connects them and the main window to the core's
// services (UI thread, once, while the main window initialises).
std::unique_ptr<MainWindowParts> ComposeMainWindow(AppCore& core, MainFrameDlg& frame);

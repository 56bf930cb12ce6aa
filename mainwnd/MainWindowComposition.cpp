// The main window's composition: its pages and windows, each connected to its service.
#include "mainwnd/MainWindowComposition.h"

#include <QWidget>

#include "account/AccountWindows.h"
#include "account/CUserInfoDlg.h"
#include "account/CWeatherDlg.h"
#include "core/AppCore.h"
#include "core/im/IMService.h"
#include "im/chat/CIMChatDLG.h"
#include "im/panel/CIMpanel.h"
#include "im/search/IMSearchWindows.h"
#include "mainwnd/MainFrameDlg.h"
#include "mainwnd/MainWindowForDial.h"
#include "mainwnd/MainWindowImView.h"
#include "mainwnd/RegistrationWindows.h"
#include "mainwnd/WebReplyWindows.h"
#include "mainwnd/dial/DialPanel.h"
#include "phonebook/ContactPanel.h"

namespace {

// The dial page: the dial service's panel, the main window its frame. One call mode for the run:
// the button shows the mode the next call uses.
void ComposeDialPage(MainWindowParts& parts, MainFrameDlg& frame) {
    DialService& dial = parts.core.Dial();
    parts.dialFrame = std::make_unique<MainWindowForDial>(frame);
    dial.AttachFrame(parts.dialFrame.get());
    parts.dialPanel = CreateDialPanel(dial, &frame);
    parts.dialPanel->SetCallModeButton(frame.GetCallMode());
}

// The phone book page: the phone-book service's view; its hot-spots call (on the dial page) and
// write SMS (on the SMS page); it answers the dial panel's "is the number in the phone book".
void ComposePhoneBookPage(MainWindowParts& parts, MainFrameDlg& frame) {
    AppCore& core = parts.core;
    ContactActions actions;
    actions.call = [&frame, &core](const std::string& phone) {
        frame.SelectDialPage();
        core.Dial().DialNumber(phone);
    };
    actions.sendSms = [&frame](const std::string& phone) { frame.SendSmsTo(phone); };
    parts.contactPanel = std::make_unique<ContactPanel>(core.PhoneBook(), actions);
    core.PhoneBook().AttachView(&parts.contactPanel->GroupWindow());
    parts.contactPanel->ConnectToMainWindow(
        core.Dial().Hooks(), [&core] { return core.Settings().UserName; },
        [&core](std::function<void()> work) { core.Mailbox().Post(UiTask{std::move(work)}); });
}

// The IM page, the chat window (docked beside the main window) and the user search: the IM
// service's views. From then on the IM's events and commands run between the service and these
// windows; the main window shows only its own IM parts.
void ComposeImWindows(MainWindowParts& parts, MainFrameDlg& frame) {
    IMService& im = parts.core.Im();
    MainWindowParts* const made = &parts;
    ChatWindowHooks chat;
    chat.send = [&im](const std::string& imNumber, const std::string& body) {
        im.SendChatMessage(imNumber, body);
    };
    chat.ownIdentity = [&im] {
        return std::make_pair(im.Model().OwnProfile().nickname, im.Model().AccountId());
    };
    chat.tabSelected = [made, &im](IMContact& contact) {
        im.Tree().ClearContactUnread(contact.id);
        im.Tree().ClearGroupUnread(contact.group);
        if (made->imPanel) {
            made->imPanel->Redraw();
        }
    };
    chat.opened = [&frame] { frame.OnChatWindowOpened(); };
    parts.chatWindow = std::make_unique<CIMChatDLG>(std::move(chat), &frame);
    parts.chatWindow->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);

    IMSearchWindows::Hooks search;
    search.loggedIn = [&im] { return im.LoggedIn(); };
    search.search = [&im](const IMSearchCriteria& criteria) { im.Search(criteria); };
    search.addFriend = [&im](const std::string& imNumber) { im.Model().AddFriend(imNumber); };
    search.sendMessage = [&im](const std::string& imNumber) { im.OpenChatWith(imNumber); };
    parts.search = std::make_unique<IMSearchWindows>(std::move(search), &frame);

    parts.imPanel = std::make_unique<CIMpanel>(im);
    parts.imView = std::make_unique<MainWindowImView>(frame, *parts.imPanel);
    im.AttachViews(parts.imView.get(), parts.chatWindow.get(), &parts.imPanel->Timers());
    im.SetSearchView(parts.search.get());
}

// The account service's windows: the low-balance notice, the account and weather pop-ups, the SMS
// page and the modal boxes, placed by the main window.
void ComposeAccountWindows(MainWindowParts& parts, MainFrameDlg& frame) {
    AppCore& core = parts.core;
    MainWindowParts* const made = &parts;
    AccountContext context;
    context.mainWindow = &frame;
    context.userName = [&core] { return core.Settings().UserName; };
    context.city = [&core] { return core.Settings().city; };
    context.setCity = [&core](const std::string& city) { core.Settings().city = city; };
    context.phoneBook = [made] {
        std::vector<sms::Contact> contacts;
        for (const auto& group : made->contactPanel->GroupWindow().Model().Groups()) {
            for (const auto& item : group->contacts) {
                contacts.push_back({item->record.name, item->record.phone, item->record.email});
            }
        }
        return contacts;
    };
    context.showOwnProfile = [&frame, &core] { frame.ShowOwnProfile(core.Settings().UserName); };
    context.noticeArea = [&frame] { return frame.NoticeArea(); };
    context.showDocked = [&frame](QWidget& window) { frame.Docked().Show(window); };
    context.loggedIn = [&frame] { return frame.IsLoggedIn(); };
    context.lowBalanceOffer = [made, &core](bool show) {
        if (show) {
            core.Dial().ShowLowBalanceOffer();
        } else if (made->dialPanel) {
            made->dialPanel->HideLowBalanceOffer();
        }
    };
    context.showWeather = [&frame](const std::string& text, int code) { frame.SetWeather(text, code); };
    parts.account = std::make_unique<AccountWindows>(core.Account(), context);
    frame.SetAccountPopup(&parts.account->AccountPopup());
    frame.SetWeatherPopup(&parts.account->WeatherPopup(),
                          [made] { return made->account && made->account->WeatherPopup().ChoosingCity(); });
}

// What the dial panel opens in windows of the main window.
void ConnectDialHooks(DialPanelHooks& hooks, MainFrameDlg& frame) {
    hooks.showCommunityPage = [&frame](bool show) { frame.ShowCommunityPage(show); };
    hooks.openRecharge = [&frame] { frame.OpenRechargeDialog(); };
    hooks.showWeatherDialog = [&frame] { frame.ShowWeatherPopupDocked(); };
}

void DisconnectDialHooks(DialPanelHooks& hooks) {
    hooks.showCommunityPage = nullptr;
    hooks.openRecharge = nullptr;
    hooks.showWeatherDialog = nullptr;
}

}  // namespace

MainWindowParts::MainWindowParts(AppCore& owner) : core(owner) {}

MainWindowParts::~MainWindowParts() {
    DisconnectDialHooks(core.Dial().Hooks());
    account.reset();
    core.AttachViews(nullptr, nullptr);
    core.Dial().AttachFrame(nullptr);
    core.PhoneBook().AttachView(nullptr);
    core.Im().AttachViews(nullptr, nullptr, nullptr);
    core.Im().SetSearchView(nullptr);
    imView.reset();
    search.reset();
    imPanel.reset();
    chatWindow.reset();
    dialPanel.reset();
    contactPanel.reset();
}

std::unique_ptr<MainWindowParts> ComposeMainWindow(AppCore& core, MainFrameDlg& frame) {
    auto parts = std::make_unique<MainWindowParts>(core);
    ComposeDialPage(*parts, frame);
    ComposePhoneBookPage(*parts, frame);
    ComposeImWindows(*parts, frame);
    frame.SetPages(*parts->dialPanel, *parts->contactPanel, *parts->imPanel);
    ComposeAccountWindows(*parts, frame);
    parts->registration = std::make_unique<RegistrationWindows>(core, frame);
    parts->webReplies = std::make_unique<WebReplyWindows>(frame, *parts->imPanel, core.Dial());
    core.AttachViews(parts->registration.get(), parts->webReplies.get());
    ConnectDialHooks(core.Dial().Hooks(), frame);
    return parts;
}

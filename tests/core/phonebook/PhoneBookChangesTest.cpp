// Phone-book changes against the simulated back end: an add, an edit, a delete and a move that
// the back end refuses, that cannot reach it (its listener down) or that it answers only after
// the client gave up (held) are each told to the user as not saved or of unknown result, and the
// phone book is then loaded again until the back end answers, so that the list is what the back
// end holds, also when a back end that stopped reading serves the reload before the change. A
// session that ends meanwhile hears nothing of them, and loads the phone book again when it is
// back. While a change waits the window is told so, and the same add is not sent twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "core/CoreMailbox.h"
#include "core/phonebook/PhoneBookService.h"
#include "phonebook/model/ContactGroupModel.h"
#include "tools/opsim/Simulator.h"
#include "web/WebServerInterface.h"

namespace {

// The window's part: the rows in a model, and the boxes it would show.
struct ModelView : PhoneBookView {
    void MergeContactGroups(const std::vector<ContactGroupRecord>& groups) override {
        model.MergeContactGroups(groups);
    }
    void ReplaceContactGroups(const std::vector<ContactGroupRecord>& groups) override {
        model.ReplaceContactGroups(groups);
        ++reloads;
    }
    void ShowChangeFailed(const PhoneBookChange& change, WebResult result) override {
        boxes.push_back(ChangeFailureText(change, result));
    }
    void ShowChangesWaiting(bool on) override { waiting.push_back(on); }
    ContactGroupModel model;
    int reloads = 0;
    std::vector<std::string> boxes;
    std::vector<bool> waiting;  // what the window was told, in order
};

// "group id: name name ..." for each group that holds someone.
using Book = std::map<int, std::vector<std::string>>;

Book BookOf(const ContactGroupModel& model) {
    Book book;
    for (const auto& group : model.Groups()) {
        for (const auto& row : group->contacts) {
            book[group->id].push_back(row->record.name);
        }
    }
    return book;
}

ContactRecord Contact(int id, const std::string& name, const std::string& phone) {
    ContactRecord c;
    c.id = id;
    c.name = name;
    c.phone = phone;
    return c;
}

class PhoneBookChanges : public ::testing::Test {
protected:
    void SetUp() override {
        mailbox->BindOwnerThread();
        mailbox->SetWaker([] {});
        ASSERT_TRUE(sim.Listen("127.0.0.1", 0));
        WebConfig config;
        config.primary = config.backup = sim.ListenerAddress(0);
        // Long enough for an answer on a loaded machine; a held answer waits it out.
        config.deadlines.request = std::chrono::milliseconds(1500);
        web = std::make_unique<WebServerInterface>(config);
        web->SetCredentials("10000001", "", "quillo1");
        port = PhoneBookWebOf(*web, config.deadlines.request);
        service = std::make_unique<PhoneBookService>(mailbox, *port, nullptr, std::chrono::milliseconds(20));
        service->AttachView(&view);
        web->Attach(service.get());
    }
    void TearDown() override {
        web->Shutdown();
        service.reset();
        web.reset();
        sim.Stop();
        mailbox->Close();
    }
    void Drain() {
        mailbox->Drain([](CoreEvent& event) {
            if (auto* task = std::get_if<UiTask>(&event); task && task->run) {
                task->run();
            }
            return true;
        });
    }
    bool DrainUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            Drain();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Every reply to what was queued so far has been routed, and what it posted has run: the
    // worker takes a later request only after delivering the earlier replies.
    void Settle() {
        const std::size_t sent = sim.Log().size();
        web->QueryBalance();
        ASSERT_TRUE(DrainUntil([&] {
            const auto log = sim.Log();
            return std::any_of(log.begin() + static_cast<std::ptrdiff_t>(std::min(sent, log.size())),
                               log.end(), [](const opsim::LoggedRequest& r) { return r.op == "balance"; });
        }));
        Drain();
    }
    bool Reloaded(std::size_t since) {
        const auto log = sim.Log();
        return std::any_of(log.begin() + static_cast<std::ptrdiff_t>(since), log.end(),
                           [](const opsim::LoggedRequest& r) { return r.op == "json:16:2"; });
    }
    // The back end holds 甲 (好友, 2) and 乙 (家人, 1); the window shows the same.
    void StartFromTheSameBook() {
        sim.WithState([](opsim::SimState& s) {
            auto& groups = s.FindAccount("10000001")->groups;
            groups.clear();
            opsim::SimContact jia, yi;
            jia.id = 501;
            jia.name = "甲";
            jia.phone = "13900000001";
            yi.id = 502;
            yi.name = "乙";
            yi.phone = "13900000002";
            groups[2].push_back(jia);
            groups[1].push_back(yi);
        });
        view.model.ReplaceContactGroups(
            {{2, "", {Contact(501, "甲", "13900000001")}}, {1, "", {Contact(502, "乙", "13900000002")}}});
        view.boxes.clear();
        view.waiting.clear();
        view.reloads = 0;
    }
    std::size_t Count(const std::string& op) {
        const auto log = sim.Log();
        return static_cast<std::size_t>(
            std::count_if(log.begin(), log.end(), [&](const opsim::LoggedRequest& r) { return r.op == op; }));
    }
    // Every reload has been answered and none waits for its turn: the list is what it ends as.
    void WaitUntilLoadedForGood(const std::string& label) {
        ASSERT_TRUE(DrainUntil([&] { return view.reloads > 0 && !service->ReloadPending(); })) << label;
        Drain();
    }
    Book ServerBook() {
        Book book;
        sim.WithState([&](opsim::SimState& s) {
            for (const auto& [id, contacts] : s.FindAccount("10000001")->groups) {
                for (const auto& c : contacts) {
                    book[id].push_back(c.name);
                }
            }
        });
        return book;
    }
    // What the window does for each change: the local part, then the request.
    void Change(PhoneBookChange::Kind kind) {
        ContactGroupModel& m = view.model;
        ContactItem* jia = m.FindContact(501);
        switch (kind) {
            case PhoneBookChange::kAdd:
                service->AddContacts({{3, "", {Contact(0, "丙", "13900000003")}}});
                break;
            case PhoneBookChange::kModify: {
                jia->record.name = "甲二";
                service->ModifyContacts({{2, "", {jia->record}}});
                break;
            }
            case PhoneBookChange::kDelete: {
                const ContactRecord gone = jia->record;
                m.SelectGroup(m.FindGroupById(2));
                m.current->selected = jia;
                m.RemoveSelectedContact();
                service->DeleteContacts({{0, "", {gone}}});
                break;
            }
            case PhoneBookChange::kMove: {
                m.SelectGroup(m.FindGroupById(2));
                m.current->selected = jia;
                ContactGroupRecord move;
                ASSERT_TRUE(m.MoveSelectedContact(m.FindGroupById(3), move));
                service->MoveContacts({move});
                break;
            }
        }
    }

    std::shared_ptr<CoreMailbox> mailbox = std::make_shared<CoreMailbox>();
    opsim::Simulator sim;
    std::unique_ptr<WebServerInterface> web;
    std::unique_ptr<PhoneBookWeb> port;
    ModelView view;
    std::unique_ptr<PhoneBookService> service;
};

const char* kOps[] = {"json:16:3", "json:16:4", "json:16:5", "json:16:4"};

TEST_F(PhoneBookChanges, AFailedChangeIsToldAndTheListBecomesWhatTheBackEndHolds) {
    enum Fault { kRefused, kListenerDown, kAnsweredLate };
    const struct {
        PhoneBookChange::Kind kind;
        Fault fault;
        WebResult told;
        const char* name;  // whom the box names
        Book after;        // the list once loaded again: what the back end holds
    } rows[] = {
        {PhoneBookChange::kAdd, kRefused, WebResult::kRefused, "丙", {{1, {"乙"}}, {2, {"甲"}}}},
        {PhoneBookChange::kAdd, kListenerDown, WebResult::kNotSent, "丙", {{1, {"乙"}}, {2, {"甲"}}}},
        {PhoneBookChange::kAdd,
         kAnsweredLate,
         WebResult::kUnknown,
         "丙",
         {{1, {"乙"}}, {2, {"甲"}}, {3, {"丙"}}}},
        {PhoneBookChange::kModify, kRefused, WebResult::kRefused, "甲二", {{1, {"乙"}}, {2, {"甲"}}}},
        {PhoneBookChange::kModify, kListenerDown, WebResult::kNotSent, "甲二", {{1, {"乙"}}, {2, {"甲"}}}},
        {PhoneBookChange::kModify, kAnsweredLate, WebResult::kUnknown, "甲二", {{1, {"乙"}}, {2, {"甲二"}}}},
        {PhoneBookChange::kDelete, kRefused, WebResult::kRefused, "甲", {{1, {"乙"}}, {2, {"甲"}}}},
        {PhoneBookChange::kDelete, kListenerDown, WebResult::kNotSent, "甲", {{1, {"乙"}}, {2, {"甲"}}}},
        {PhoneBookChange::kDelete, kAnsweredLate, WebResult::kUnknown, "甲", {{1, {"乙"}}}},
        {PhoneBookChange::kMove, kRefused, WebResult::kRefused, "甲", {{1, {"乙"}}, {2, {"甲"}}}},
        {PhoneBookChange::kMove, kListenerDown, WebResult::kNotSent, "甲", {{1, {"乙"}}, {2, {"甲"}}}},
        {PhoneBookChange::kMove, kAnsweredLate, WebResult::kUnknown, "甲", {{1, {"乙"}}, {3, {"甲"}}}},
    };
    for (const auto& row : rows) {
        const std::string label = std::string(kOps[row.kind]) + " fault " + std::to_string(row.fault);
        StartFromTheSameBook();
        switch (row.fault) {
            case kRefused: {
                opsim::Override refuse;
                refuse.body = R"({"ret":7,"msg":"refused"})";
                refuse.count = 1;
                refuse.carriedOut = false;
                sim.SetOverride(kOps[row.kind], refuse);
                break;
            }
            case kListenerDown:
                sim.SetListenerUp(0, false);
                break;
            case kAnsweredLate:
                sim.SetHold(true);
                break;
        }
        Change(row.kind);
        ASSERT_TRUE(DrainUntil([&] { return !view.boxes.empty(); })) << label;
        ASSERT_EQ(view.boxes.size(), 1u) << label;
        EXPECT_EQ(
            view.boxes[0],
            ChangeFailureText(PhoneBookChange::Of(row.kind, {{0, "", {Contact(0, row.name, "")}}}), row.told))
            << label;
        // The back end comes back (or answers at last); the reload then gets through.
        sim.SetListenerUp(0, true);
        sim.SetHold(false);
        ASSERT_TRUE(DrainUntil([&] { return view.reloads > 0 && !service->ReloadPending(); })) << label;
        EXPECT_EQ(ServerBook(), row.after) << label;
        EXPECT_EQ(BookOf(view.model), row.after) << label;
        EXPECT_EQ(view.boxes.size(), 1u) << label << ": one box per change";
        sim.ClearOverrides();
    }
}

TEST_F(PhoneBookChanges, ChangesThatGoThroughAreNeitherToldNorReloaded) {
    for (PhoneBookChange::Kind kind : {PhoneBookChange::kAdd, PhoneBookChange::kModify,
                                       PhoneBookChange::kMove, PhoneBookChange::kDelete}) {
        StartFromTheSameBook();
        const std::size_t before = sim.Log().size();
        Change(kind);
        Settle();
        EXPECT_TRUE(view.boxes.empty()) << kOps[kind];
        EXPECT_EQ(view.reloads, 0) << kOps[kind];
        EXPECT_FALSE(service->ReloadPending()) << kOps[kind];
        EXPECT_FALSE(Reloaded(before)) << kOps[kind];
        // The add's reply brought the new contact with its id; the others were shown at once.
        EXPECT_EQ(BookOf(view.model), ServerBook()) << kOps[kind];
        EXPECT_NE(ServerBook(), (Book{{1, {"乙"}}, {2, {"甲"}}})) << kOps[kind] << " was carried out";
    }
}

TEST_F(PhoneBookChanges, AnEndedSessionHearsNothingOfItsChangesAndStopsReloading) {
    StartFromTheSameBook();
    sim.SetListenerUp(0, false);
    Change(PhoneBookChange::kModify);
    ASSERT_TRUE(DrainUntil([&] { return !view.boxes.empty(); }));
    ASSERT_TRUE(service->ReloadPending());
    service->EndSession();  // the fall back to the login dialog
    EXPECT_FALSE(service->ReloadPending());

    // A change sent just before the session ended is answered after it: nobody is told.
    ASSERT_TRUE(sim.SetListenerUp(0, true));
    sim.SetHold(true);
    view.boxes.clear();
    Change(PhoneBookChange::kDelete);
    ASSERT_TRUE(DrainUntil([&] { return !sim.Log().empty() && sim.Log().back().op == "json:16:5"; }));
    service->EndSession();
    sim.SetHold(false);
    const std::size_t sent = sim.Log().size();
    Settle();
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(view.reloads, 0);
    EXPECT_FALSE(service->ReloadPending());
    EXPECT_FALSE(Reloaded(sent));
}

// A back end that stops reading and then goes on serves the change and the reload sent after it
// in either order; with the reload first, the change is carried out after the list was loaded.
TEST_F(PhoneBookChanges, AnUnansweredChangeEndsOnScreenWhicheverOrderTheStalledBackEndServesItIn) {
    const struct {
        PhoneBookChange::Kind kind;
        Book after;  // what the back end holds once the change is carried out
    } changes[] = {
        {PhoneBookChange::kAdd, {{1, {"乙"}}, {2, {"甲"}}, {3, {"丙"}}}},
        {PhoneBookChange::kModify, {{1, {"乙"}}, {2, {"甲二"}}}},
        {PhoneBookChange::kDelete, {{1, {"乙"}}}},
        {PhoneBookChange::kMove, {{1, {"乙"}}, {3, {"甲"}}}},
    };
    for (const auto& c : changes) {
        for (const bool reloadFirst : {true, false}) {
            const std::string label =
                std::string(kOps[c.kind]) + (reloadFirst ? ", reload served first" : ", change served first");
            StartFromTheSameBook();
            const std::size_t before = sim.Log().size();
            sim.SetStall(true);
            Change(c.kind);
            // The change waits unread until the client gives up; the reload sent then waits too.
            ASSERT_TRUE(DrainUntil([&] { return sim.HeldCount() == 2; })) << label;
            Drain();
            ASSERT_EQ(view.boxes.size(), 1u) << label;
            ASSERT_TRUE(sim.ServeHeld(reloadFirst ? 1 : 0)) << label;
            ASSERT_TRUE(sim.ServeHeld(0)) << label;
            sim.SetStall(false);
            const auto log = sim.Log();
            ASSERT_GE(log.size(), before + 2) << label;
            EXPECT_EQ(log[before].op, reloadFirst ? "json:16:2" : kOps[c.kind]) << label;
            WaitUntilLoadedForGood(label);
            EXPECT_EQ(ServerBook(), c.after) << label;
            EXPECT_EQ(BookOf(view.model), c.after) << label;
            EXPECT_FALSE(service->Unsettled()) << label;
            EXPECT_EQ(view.boxes.size(), 1u) << label;
        }
    }
}

// A change waiting at the fall back to the login dialog is carried out by the back end while the
// login dialog stands in (or, unread until then, after the return's own reload); once the session
// is back the list is what the back end holds.
TEST_F(PhoneBookChanges, AChangeWaitingAtTheFallBackIsOnScreenAfterTheReturn) {
    enum Back { kCarriedOutMeanwhile, kServedAfterTheReturnsReload };
    const struct {
        PhoneBookChange::Kind kind;
        Back back;
        Book after;
    } rows[] = {
        {PhoneBookChange::kAdd, kCarriedOutMeanwhile, {{1, {"乙"}}, {2, {"甲"}}, {3, {"丙"}}}},
        {PhoneBookChange::kAdd, kServedAfterTheReturnsReload, {{1, {"乙"}}, {2, {"甲"}}, {3, {"丙"}}}},
        {PhoneBookChange::kDelete, kServedAfterTheReturnsReload, {{1, {"乙"}}}},
    };
    for (const auto& row : rows) {
        const std::string label = std::string(kOps[row.kind]) + " back " + std::to_string(row.back);
        StartFromTheSameBook();
        if (row.back == kCarriedOutMeanwhile) {
            sim.SetHold(true);
        } else {
            sim.SetStall(true);
        }
        Change(row.kind);
        ASSERT_TRUE(DrainUntil([&] {
            return row.back == kCarriedOutMeanwhile ? Count(kOps[row.kind]) == 1 : sim.HeldCount() == 1;
        })) << label;
        service->EndSession();  // the registrar went silent: the fall back
        if (row.back == kCarriedOutMeanwhile) {
            sim.SetHold(false);
            Settle();  // its answer comes to an ended session
        }
        service->ResumeSession();  // registered again
        if (row.back == kServedAfterTheReturnsReload) {
            ASSERT_TRUE(DrainUntil([&] { return sim.HeldCount() == 2; })) << label;
            ASSERT_TRUE(sim.ServeHeld(1)) << label;  // the return's reload
            ASSERT_TRUE(sim.ServeHeld(0)) << label;  // then the change
            sim.SetStall(false);
        }
        WaitUntilLoadedForGood(label);
        EXPECT_EQ(ServerBook(), row.after) << label;
        EXPECT_EQ(BookOf(view.model), row.after) << label;
        EXPECT_TRUE(view.boxes.empty()) << label << ": nobody is told of the ended session's change";
    }
}

// While a change waits the window says so, until it is answered or given up on; the same add
// pressed again meanwhile is not sent, another add is.
TEST_F(PhoneBookChanges, TheSameAddPressedAgainWhileTheFirstWaitsIsSentOnce) {
    for (const bool answered : {true, false}) {
        const std::string label = answered ? "answered late" : "given up on";
        StartFromTheSameBook();
        sim.ClearLog();
        sim.SetHold(true);
        const ContactGroupRecord bing{3, "", {Contact(0, "丙", "13900000003")}};
        service->AddContacts({bing});
        ASSERT_TRUE(DrainUntil([&] { return Count("json:16:3") == 1; })) << label;
        EXPECT_EQ(view.waiting, std::vector<bool>{true}) << label;
        service->AddContacts({bing});  // pressed again: nothing new on screen yet
        EXPECT_EQ(web->QueuedCount(), 0u) << label << ": the same add was queued again";
        ContactGroupRecord otherPhone = bing;
        otherPhone.cons[0].phone = "13900000004";
        service->AddContacts({otherPhone});  // another contact of the same name is another add
        EXPECT_EQ(web->QueuedCount(), 1u) << label;
        if (answered) {
            sim.SetHold(false);
        }
        ASSERT_TRUE(DrainUntil([&] { return !view.waiting.empty() && !view.waiting.back(); })) << label;
        EXPECT_EQ(view.waiting, (std::vector<bool>{true, false})) << label;
        sim.SetHold(false);
        ASSERT_TRUE(DrainUntil([&] { return !service->ChangesWaiting() && !service->ReloadPending(); }))
            << label;
        Drain();
        EXPECT_EQ(Count("json:16:3"), 2u) << label;
        EXPECT_EQ(ServerBook(), (Book{{1, {"乙"}}, {2, {"甲"}}, {3, {"丙", "丙"}}})) << label;
        EXPECT_EQ(BookOf(view.model), ServerBook()) << label;
        EXPECT_EQ(view.boxes.size(), answered ? 0u : 2u) << label;
    }
}

}  // namespace

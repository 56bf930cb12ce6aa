// The notification mechanism: order, duplicates, detach, trigger destruction, and a stress run of
// attach, detach and destruction while a worker notifies (run under ThreadSanitizer in CI).
#include "app/MsgTrigger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// A request type with one value of its own, passed by pointer so a receiver can check it arrives
// unchanged.
enum HttpReqType : int { e_test_request = 7 };

namespace {

// Records what reaches it; detaches first thing in its destructor, as derived receivers must.
class Recorder : public CMsgReceiver {
public:
    // With no order vector the Recorder only counts calls. With one, it appends its id for each
    // response, giving the call order.
    explicit Recorder(std::vector<int>* order = nullptr, int id = 0) : order_(order), id_(id) {}
    // Once this body returns, `calls` and `gone` are destroyed. Detaching first keeps a
    // notification from another thread from reaching them mid-destruction.
    ~Recorder() override { DetachAll(); }

    // For a response, `data` is a TriggerEvent whose requestType points at the poster's value.
    // Each kind is then passed to the base handler, so the base's own handling still runs.
    bool OnTrigger(int kind, void* data, int reserved) override {
        calls.fetch_add(1);
        if (kind == e_response) {
            auto* event = static_cast<TriggerEvent*>(data);
            lastType = *event->requestType;
            if (order_) {
                order_->push_back(id_);
            }
        }
        if (kind == e_trigger_gone) {
            gone.fetch_add(1);
        }
        return CMsgReceiver::OnTrigger(kind, data, reserved);
    }

    // Atomic because the trigger's destructor may reach the receiver from another thread.
    std::atomic<int> calls{0};
    std::atomic<int> gone{0};
    int lastType = 0;

private:
    std::vector<int>* order_;
    int id_;
};

// Attaching the same receiver twice, or null, adds nothing, so three are attached. They are called
// in attach order, and each is called once.
TEST(MsgTrigger, ReceiversAreCalledOnceEachInAttachOrder) {
    CMsgTrigger trigger;
    std::vector<int> order;
    Recorder a(&order, 1), b(&order, 2), c(&order, 3);
    trigger.Attach(&a);
    trigger.Attach(&b);
    trigger.Attach(&a);  // already attached
    trigger.Attach(&c);
    trigger.Attach(nullptr);
    EXPECT_EQ(trigger.ReceiverCount(), 3u);
    const HttpReqType type = e_test_request;
    EXPECT_TRUE(trigger.PostResponse(nullptr, &type));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.lastType, e_test_request);

    {
        // Destroyed while attached. Its destructor detaches it, so the next post does not reach
        // it: no 4 appears in the order.
        Recorder gone(&order, 4);
        trigger.Attach(&gone);
    }
    trigger.Detach(&b);
    order.clear();
    trigger.PostResponse(nullptr, &type);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_FALSE(b.IsAttachedTo(&trigger));
    EXPECT_TRUE(a.IsAttachedTo(&trigger));
}

TEST(MsgTrigger, TheBaseHandlerPassesResponsesToOnMessageAndRefusesOtherKinds) {
    // Does not override OnTrigger, so the base handler unpacks the event and calls OnMessage with
    // its fields.
    struct Base : CMsgReceiver {
        bool OnMessage(int one, CMsgTrigger* trigger, const HttpReqType* type, HttpRsp*) override {
            seen = one == 1 && trigger != nullptr && *type == e_test_request;
            return seen;
        }
        bool seen = false;
    } receiver;
    CMsgTrigger trigger;
    trigger.Attach(&receiver);
    const HttpReqType type = e_test_request;
    // The fields in order: the first int, the trigger, the request type and the response.
    TriggerEvent event{1, &trigger, &type, nullptr};
    // The handler returns what OnMessage returned.
    EXPECT_TRUE(receiver.OnTrigger(e_response, &event, 0));
    EXPECT_TRUE(receiver.seen);
    // Kind 2 is not handled: the result is false, and the receiver stays attached.
    EXPECT_FALSE(receiver.OnTrigger(2, &event, 0));
    EXPECT_TRUE(receiver.IsAttachedTo(&trigger));
    receiver.DetachAll();
}

// The receivers are declared outside the block so they outlive the trigger destroyed at its end.
TEST(MsgTrigger, DestroyingTheTriggerTellsEachReceiverOnce) {
    Recorder a, b;
    struct Deaf : CMsgReceiver {
        // Returns true without calling the base handler, so it does nothing with the gone notice.
        bool OnTrigger(int, void*, int) override { return true; }  // ignores e_trigger_gone
    } deaf;
    const CMsgTrigger* address = nullptr;
    {
        CMsgTrigger trigger;
        address = &trigger;
        trigger.Attach(&a);
        trigger.Attach(&b);
        trigger.Attach(&deaf);
        EXPECT_TRUE(deaf.IsAttachedTo(&trigger));
    }
    // Each forwarding receiver got the gone notice exactly once.
    EXPECT_EQ(a.gone.load(), 1);
    EXPECT_EQ(b.gone.load(), 1);
    EXPECT_FALSE(a.IsAttachedTo(address));
    // Even the receiver that ignored the notice no longer points at the trigger.
    EXPECT_FALSE(deaf.IsAttachedTo(address));
}

// Detaching during its own first call means the second post reaches no one. The trigger must allow
// its list to shrink while it is notifying.
TEST(MsgTrigger, AReceiverMayDetachFromInsideItsHandler) {
    struct SelfDetaching : CMsgReceiver {
        bool OnTrigger(int kind, void*, int) override {
            ++calls;
            if (kind == e_response) {
                DetachAll();
            }
            return true;
        }
        int calls = 0;
    } receiver;
    CMsgTrigger trigger;
    trigger.Attach(&receiver);
    const HttpReqType type = e_test_request;
    trigger.PostResponse(nullptr, &type);
    trigger.PostResponse(nullptr, &type);
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(trigger.ReceiverCount(), 0u);
}

// What one receiver of the stress run saw, kept beyond the receiver's life. The worker notifies
// one at a time, so notification n (counted from 1) started after `started` reached n - 1 and
// ended before `completed` reached n: every notification that started after the attach returned
// and ended before the detach (or destruction) began must have reached the receiver.
struct Ledger {
    // Counts responses only.
    std::atomic<long> calls{0};
    std::atomic<long> lateCalls{0};  // calls after the detach or destruction had returned
    std::atomic<bool> gone{false};
    // `started` read just after Attach returned. A notification numbered above it began after the
    // attach.
    long startedAtAttach = 0;
    // Stays -1 until goingAway records `completed` just before the detach or destruction.
    long completedBeforeGone = -1;
};

class Ledgered : public CMsgReceiver {
public:
    // The ledger is shared, so the test can read it after this receiver is destroyed.
    explicit Ledgered(std::shared_ptr<Ledger> ledger) : ledger_(std::move(ledger)) {}
    // `gone` is set only after DetachAll returns. Any response counted after that is late.
    ~Ledgered() override {
        DetachAll();
        ledger_->gone = true;
    }
    bool OnTrigger(int kind, void* data, int reserved) override {
        if (kind == e_response) {
            ledger_->calls.fetch_add(1);
            if (ledger_->gone.load()) {
                ledger_->lateCalls.fetch_add(1);
            }
        }
        return CMsgReceiver::OnTrigger(kind, data, reserved);
    }

private:
    std::shared_ptr<Ledger> ledger_;
};

TEST(MsgTrigger, StressAttachDetachAndDestroyWhileAWorkerNotifies) {
    // On the heap so the worker reads it through the pointer. It lives until the end of the test.
    auto trigger = std::make_unique<CMsgTrigger>();
    std::atomic<bool> stop{false};
    std::atomic<long> started{0};
    std::atomic<long> completed{0};
    // Posts without a pause until stopped. The counter raised before and after each post brackets
    // it for the ledgers.
    std::thread worker([&] {
        const HttpReqType type = e_test_request;
        while (!stop.load()) {
            started.fetch_add(1);
            trigger->PostResponse(nullptr, &type);
            completed.fetch_add(1);
        }
    });
    std::mutex ledgersLock;
    std::vector<std::shared_ptr<Ledger>> ledgers;
    std::vector<std::thread> uiThreads;
    // Three threads of 3000 random steps each attach, detach and destroy receivers while the
    // worker posts.
    for (int t = 0; t < 3; ++t) {
        uiThreads.emplace_back([&, t] {
            struct Mine {
                std::unique_ptr<Ledgered> receiver;
                std::shared_ptr<Ledger> ledger;
            };
            // Records `completed` only once, so a receiver detached earlier and destroyed later
            // keeps the count from its detach.
            const auto goingAway = [&](Ledger& ledger) {
                if (ledger.completedBeforeGone < 0) {
                    ledger.completedBeforeGone = completed.load();
                }
            };
            // Seeded by thread number, so each thread's sequence of steps is the same on every
            // run; only the timing varies.
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<Mine> mine;
            for (int i = 0; i < 3000; ++i) {
                // Cases 0 and 1 attach a new receiver (half the steps). Case 2 detaches the
                // newest; the default destroys a random one.
                switch (random() % 4) {
                    case 0:
                    case 1: {
                        auto ledger = std::make_shared<Ledger>();
                        mine.push_back({std::make_unique<Ledgered>(ledger), ledger});
                        trigger->Attach(mine.back().receiver.get());
                        ledger->startedAtAttach = started.load();
                        // `ledgers` is shared by the three threads.
                        std::lock_guard hold(ledgersLock);
                        ledgers.push_back(ledger);
                        break;
                    }
                    case 2:
                        // Only a newest receiver that is still attached is detached. Its object
                        // lives on until it is erased or cleared.
                        if (!mine.empty() && !mine.back().ledger->gone.load()) {
                            goingAway(*mine.back().ledger);
                            trigger->Detach(mine.back().receiver.get());
                            mine.back().ledger->gone = true;
                        }
                        break;
                    default:
                        if (!mine.empty()) {
                            // Erasing destroys the receiver on this thread, so its destructor
                            // detaches while the worker may be notifying.
                            const auto at = mine.begin() + static_cast<long>(random() % mine.size());
                            goingAway(*at->ledger);
                            mine.erase(at);
                        }
                }
            }
            // Records the remaining receivers before clearing destroys them.
            for (Mine& m : mine) {
                goingAway(*m.ledger);
            }
            mine.clear();
        });
    }
    for (auto& thread : uiThreads) {
        thread.join();
    }
    // The worker is stopped only after every UI thread ends, so it posted through the whole run.
    stop = true;
    worker.join();
    // Every receiver was detached or destroyed, so none may remain attached.
    EXPECT_EQ(trigger->ReceiverCount(), 0u);

    long owed = 0;
    for (const auto& ledger : ledgers) {
        EXPECT_EQ(ledger->lateCalls.load(), 0) << "called after it was detached or destroyed";
        // Example: attached at started 10, gone at completed 14. Notifications 11 to 14 began
        // after the attach and ended before the detach, so due is 4.
        const long due = ledger->completedBeforeGone - ledger->startedAtAttach;
        if (due > 0) {
            owed += due;
            EXPECT_GE(ledger->calls.load(), due) << "missed notifications sent while it was attached";
        }
    }
    // With nothing owed, the check above tested no deliveries.
    EXPECT_GT(owed, 0) << "no receiver stayed attached through a whole notification: the run proves nothing";
}

// Half the receivers are destroyed on this thread while another destroys the trigger: none is
// called after it went or told twice, and each survivor is told once and let go.
TEST(MsgTrigger, ReceiversMayGoWhileTheTriggerIsDestroyed) {
    // Kept outside the receivers so each outcome can be read after its receiver is destroyed.
    struct Told {
        std::atomic<int> gone{0};
        std::atomic<int> lateCalls{0};
        std::atomic<bool> destroyed{false};
    };
    class Watched : public CMsgReceiver {
    public:
        explicit Watched(Told& told) : told_(told) {}
        ~Watched() override {
            DetachAll();
            told_.destroyed = true;
        }
        bool OnTrigger(int kind, void* data, int reserved) override {
            if (told_.destroyed.load()) {
                told_.lateCalls.fetch_add(1);
            }
            if (kind == e_trigger_gone) {
                told_.gone.fetch_add(1);
            }
            return CMsgReceiver::OnTrigger(kind, data, reserved);
        }

    private:
        Told& told_;
    };
    constexpr int kReceivers = 8;
    // 200 rounds give the two threads many different interleavings.
    for (int round = 0; round < 200; ++round) {
        auto trigger = std::make_unique<CMsgTrigger>();
        const CMsgTrigger* address = trigger.get();
        // Sized once and never grown, so the references handed to the receivers stay valid.
        std::vector<Told> told(kReceivers);
        std::vector<std::unique_ptr<Watched>> going;
        std::vector<std::unique_ptr<Watched>> staying;
        for (int i = 0; i < kReceivers; ++i) {
            // Even-numbered receivers go while the trigger is destroyed; odd-numbered ones stay.
            auto& into = i % 2 == 0 ? going : staying;
            into.push_back(std::make_unique<Watched>(told[static_cast<std::size_t>(i)]));
            trigger->Attach(into.back().get());
        }
        // The trigger is destroyed on another thread while this one destroys the even receivers.
        std::thread destroyer([&] { trigger.reset(); });
        going.clear();
        destroyer.join();
        for (int i = 0; i < kReceivers; ++i) {
            const Told& t = told[static_cast<std::size_t>(i)];
            EXPECT_EQ(t.lateCalls.load(), 0) << "receiver " << i << " was called after it was destroyed";
            if (i % 2 == 0) {
                // Depending on which side got first, a going receiver may or may not get the
                // notice, but never twice.
                EXPECT_LE(t.gone.load(), 1) << "receiver " << i;
            } else {
                // A survivor must get the notice exactly once.
                EXPECT_EQ(t.gone.load(), 1) << "survivor " << i << " was not told once";
            }
        }
        for (const auto& survivor : staying) {
            // No survivor still points at the destroyed trigger.
            EXPECT_FALSE(survivor->IsAttachedTo(address));
        }
    }
}

}  // namespace

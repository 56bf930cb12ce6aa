// The mailbox into the UI thread: order, wake-ups, the stop of a drain, closing, the synchronous
// call, and many producers against one draining thread (the TSan run covers the last).
#include "core/CoreMailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Only the line id varies; the tests use it as a sequence number.
SNotifyMsg Event(int line) {
    SNotifyMsg m;
    m.type = SNotifyMsg::e_call_ringing;
    m.lineId = line;
    return m;
}

// A UI thread of its own: drains whenever the mailbox wakes it, until stopped.
class UiThread {
public:
    // The waker sets a flag and notifies under the lock. It is installed before the thread starts,
    // so no early post can miss the thread.
    explicit UiThread(CoreMailbox& mailbox) : mailbox_(mailbox) {
        mailbox_.SetWaker([this] {
            std::lock_guard<std::mutex> hold(lock_);
            woken_ = true;
            wake_.notify_one();
        });
        thread_ = std::thread([this] { Run(); });
    }
    ~UiThread() {
        // The waker is replaced first so that no later post touches this object's lock or
        // condition variable after it is gone.
        mailbox_.SetWaker([] {});  // later posts wait for a drain that never comes
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    std::vector<int> Seen() {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }

private:
    // woken_ is cleared before draining, so a post that arrives during a drain sets it again and
    // is not missed. The drain runs outside the lock because the visitor takes lock_ itself and
    // tasks may run any code.
    void Run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [this] { return woken_ || stop_; });
                if (stop_) {
                    return;
                }
                woken_ = false;
            }
            mailbox_.Drain([this](CoreEvent& e) {
                if (auto* sip = std::get_if<SNotifyMsg>(&e)) {
                    std::lock_guard<std::mutex> hold(lock_);
                    seen_.push_back(sip->lineId);
                } else if (auto* task = std::get_if<UiTask>(&e)) {
                    task->run();
                }
                return true;
            });
        }
    }

    CoreMailbox& mailbox_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool stop_ = false;
    std::vector<int> seen_;
    std::thread thread_;
};

template <typename Pred>
bool WaitFor(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(CoreMailbox, ValuesArriveInOrderAndOneWakeServesAStretch) {
    CoreMailbox mailbox;
    int wakes = 0;
    mailbox.SetWaker([&] { ++wakes; });
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(mailbox.Post(Event(i)));
    }
    // Five posts before any drain cost one wake.
    EXPECT_EQ(wakes, 1);
    std::vector<int> seen;
    mailbox.Drain([&](CoreEvent& e) {
        seen.push_back(std::get<SNotifyMsg>(e).lineId);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(mailbox.Post(Event(6)));
    EXPECT_EQ(wakes, 2) << "a post after the drain wakes again";
}

// The visitor returns false on event 2. The drain handles 1 and 2, leaves 3 pending and wakes
// again; the second drain finishes 3.
TEST(CoreMailbox, AStoppedDrainLeavesTheRestAndWakesAgain) {
    CoreMailbox mailbox;
    int wakes = 0;
    mailbox.SetWaker([&] { ++wakes; });
    mailbox.Post(Event(1));
    mailbox.Post(Event(2));
    mailbox.Post(Event(3));
    std::vector<int> seen;
    auto stopAtTwo = [&](CoreEvent& e) {
        seen.push_back(std::get<SNotifyMsg>(e).lineId);
        return seen.back() != 2;
    };
    mailbox.Drain(stopAtTwo);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(mailbox.Pending(), 1u);
    EXPECT_EQ(wakes, 2);
    mailbox.Drain(stopAtTwo);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(CoreMailbox, WithoutAWakerOrAfterCloseNothingIsKept) {
    CoreMailbox mailbox;
    // Post is refused while no waker is set.
    EXPECT_FALSE(mailbox.Post(Event(1))) << "no UI yet";
    mailbox.SetWaker([] {});
    int ran = 0;
    ASSERT_TRUE(mailbox.Post(UiTask{[&] { ++ran; }}));
    // Close discards the queued task: Pending drops to 0, later posts are refused, and the drain
    // runs nothing.
    mailbox.Close();
    EXPECT_EQ(mailbox.Pending(), 0u);
    EXPECT_FALSE(mailbox.Post(Event(2)));
    mailbox.Drain([](CoreEvent& e) {
        std::get<UiTask>(e).run();
        return true;
    });
    EXPECT_EQ(ran, 0) << "a closed mailbox drops its tasks unrun";
}

TEST(CoreMailbox, CallRunsOnTheUiThreadAndGivesUpWhenCancelledOrClosed) {
    CoreMailbox mailbox;
    {
        UiThread ui(mailbox);
        std::atomic<bool> cancelled{false};
        std::thread::id ranOn;
        const std::optional<int> answer = mailbox.Call<int>(
            [&] {
                ranOn = std::this_thread::get_id();
                return 42;
            },
            cancelled);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, 42);
        EXPECT_NE(ranOn, std::this_thread::get_id());
    }
    // No UI drains any more: a cancel from another thread ends the wait.
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancelled = true;
    });
    EXPECT_FALSE(mailbox.Call<int>([] { return 1; }, cancelled).has_value());
    canceller.join();
    // A close ends it as well.
    std::atomic<bool> never{false};
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        mailbox.Close();
    });
    // With a flag that never cancels, Close from another thread ends the wait as well.
    EXPECT_FALSE(mailbox.Call<int>([] { return 1; }, never).has_value());
    closer.join();
}

TEST(CoreMailbox, CallFromTheOwnerThreadRunsAtOnce) {
    CoreMailbox mailbox;
    // After BindOwnerThread, Call from that same thread runs the lambda at once, with no drain.
    mailbox.BindOwnerThread();
    std::atomic<bool> cancelled{false};
    EXPECT_EQ(mailbox.Call<int>([] { return 7; }, cancelled), std::optional<int>(7));
}

// Producers on several threads and workers waiting in Call, against one draining thread: nothing
// is lost, each producer's values keep their order, and every call is answered.
TEST(CoreMailbox, ManyProducersAndCallersAgainstOneUiThread) {
    // Four producers post 2000 values each, and four callers make 50 calls each. Values are
    // p*kEach+i, so value / kEach recovers the producer, for example 4001 / 2000 = 2.
    constexpr int kProducers = 4;
    constexpr int kEach = 2000;
    CoreMailbox mailbox;
    UiThread ui(mailbox);
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                ASSERT_TRUE(mailbox.Post(Event(p * kEach + i)));
            }
        });
        threads.emplace_back([&, p] {
            std::atomic<bool> cancelled{false};
            for (int i = 0; i < 50; ++i) {
                if (mailbox.Call<int>([p, i] { return p + i; }, cancelled) == std::optional<int>(p + i)) {
                    ++answered;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // The wait lasts until all 8000 values are seen, since the drain may still be behind when the
    // producers finish.
    ASSERT_TRUE(WaitFor([&] { return ui.Seen().size() == static_cast<std::size_t>(kProducers * kEach); }));
    EXPECT_EQ(answered.load(), kProducers * 50);
    // -1 as the start lets each producer's first value, 0 or above, pass the order check.
    std::vector<int> last(kProducers, -1);
    for (const int value : ui.Seen()) {
        const int producer = value / kEach;
        EXPECT_GT(value, last[producer]) << "values of one producer keep their order";
        last[producer] = value;
    }
}

}  // namespace

// The call's timers without a window: one thread keeps the deadlines and, when one passes, posts
// the timer's id to the UI thread through the core's mailbox, where the handler runs. A timer
// repeats until stopped, as a window timer does; while one firing waits in the mailbox the next
// is not posted, so a busy UI thread never finds a pile of them.
//
// Threads: Start, Stop, Running and SetHandler run on the UI thread; the thread only sleeps until
// the next deadline and posts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/dial/DialPorts.h"

class MailboxTimers : public DialTimers {
public:
    using Post = std::function<bool(std::function<void()>)>;

    explicit MailboxTimers(Post post);
    ~MailboxTimers() override;
    MailboxTimers(const MailboxTimers&) = delete;
    MailboxTimers& operator=(const MailboxTimers&) = delete;

    void SetHandler(std::function<void(int id)> fire) override;
    void Start(int id, int elapseMs) override;
    void Stop(int id) override;
    bool Running(int id) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Clock::time_point due;
        Clock::duration period;
        std::uint64_t generation = 0;
        bool posted = false;  // a firing waits in the mailbox
    };
    // What the thread and the posted firings share; a firing that runs after the timers are gone
    // finds no handler.
    struct Shared {
        std::mutex lock;
        std::condition_variable wake;
        std::map<int, Timer> timers;
        std::function<void(int)> fire;  // UI thread only
        std::uint64_t nextGeneration = 1;
        bool quit = false;
    };
    static void Fire(const std::shared_ptr<Shared>& shared, int id, std::uint64_t generation);
    void Run();

    Post post_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
};

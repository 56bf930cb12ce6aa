// The clock the stack's timers read: the steady clock in use, a hand-driven one in tests.
#pragma once

#include <atomic>
#include <cstdint>

class ISipClock {
public:
    virtual ~ISipClock() = default;
    virtual std::int64_t NowMs() const = 0;
};

class SteadySipClock : public ISipClock {
public:
    std::int64_t NowMs() const override;
};

// Time moves only when the test says so.
class ManualSipClock : public ISipClock {
public:
    std::int64_t NowMs() const override { return now_.load(); }
    void Advance(std::int64_t ms) { now_ += ms; }

private:
    std::atomic<std::int64_t> now_{0};
};

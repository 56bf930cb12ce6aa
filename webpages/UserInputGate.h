// Whether a link that leaves a confined page may open in the desktop's browser now. A page's own
// script can click a link as often as it likes, and the engine reports such a click like the user's;
// only the page host sees the user's own mouse and keyboard input. Each press of a button or key
// lets one link open, for a few seconds.
#pragma once

#include <chrono>
#include <optional>

class UserInputGate {
public:
    using Clock = std::chrono::steady_clock;

    // As long as the browser itself treats an input as the user's activation: a link the user
    // followed is decided well within it.
    static constexpr Clock::duration kInputLasts = std::chrono::seconds(5);

    // The user pressed a mouse button or a key in the page.
    void Press(Clock::time_point at);
    // The user let a mouse button go: the press it ends lasts from here (a link follows on the
    // release), unless a link already opened on it.
    void Release(Clock::time_point at);
    // True when a press came within kInputLasts before `at` (counted from its release) and no link
    // opened on it yet; the press is used up then.
    bool Take(Clock::time_point at);

private:
    std::optional<Clock::time_point> input_;
};

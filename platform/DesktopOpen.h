// Hands a web address, a mail address or a local file to the desktop's opener (xdg-open), as one
// argument and never through a shell, without waiting for it. A failure is reported once: at once
// when xdg-open cannot be started (not installed), or when it ends with a failure status soon
// after (no browser or mail program for the link). The program shows the report to the user.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace platform {

// Gets the target that could not be opened; called on the opening thread or on the thread that
// collects xdg-open, so it must hand over to its own thread itself.
using DesktopOpenFailure = std::function<void(const std::string& target)>;

// The report in force (null: failures are only logged).
void SetDesktopOpenFailureReport(DesktopOpenFailure report);

// xdg-open's failures come within this long; a later end is the browser's own (xdg-open may wait
// for the browser it started), not a link that could not be opened.
inline constexpr std::chrono::seconds kDesktopOpenReportWindow{15};

// False when the opener could not be started (the failure was reported). `program` replaces
// xdg-open (tests).
bool OpenOnDesktop(const std::string& target, const std::string& program = "xdg-open");

// Whether an end of the opener is a failure to report: a failure status within the window.
bool IsDesktopOpenFailure(int waitStatus, std::chrono::steady_clock::duration ranFor);

}  // namespace platform

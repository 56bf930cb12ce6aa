// The window messages of the main window and the login dialog.
#pragma once

#include "ui/WinTypes.h"

inline constexpr UINT WM_PANEL_REFRESH = WM_USER + 100;
inline constexpr UINT WM_SIP_NOTIFY = WM_USER + 200;
// Wakes the main window to drain the core's mailbox (SIP events among the rest), so it keeps the
// SIP notification's number.
inline constexpr UINT WM_CORE_MAIL = WM_SIP_NOTIFY;

// Timers of the main window.
inline constexpr UINT_PTR kTimerRegisterRefresh = 103;
inline constexpr UINT_PTR kTimerKeepAlive = 108;
// The SIP module's restart pause of the registration service.
inline constexpr UINT_PTR kTimerSipRestart = 109;
// The registration service looks whether the call that holds back its recovery has ended.
inline constexpr UINT_PTR kTimerCallEnd = 110;
// The longest the exit waits for the registrar to answer the deregistration.
inline constexpr UINT_PTR kTimerExitBound = 111;
inline constexpr UINT_PTR kTimerCommunityPage = 200;
inline constexpr UINT_PTR kTimerShowAccountPopup = 205;
inline constexpr UINT_PTR kTimerHideAccountPopup = 206;
inline constexpr UINT_PTR kTimerHideWeatherPopup = 208;
inline constexpr UINT_PTR kTimerTrayFlash = 211;

// Menu commands of the main window used here.
inline constexpr int ID_EXIT_PROGRAM = 32778;
inline constexpr int ID_QUERY_BALANCE = 32787;
inline constexpr int ID_CHECK_UPDATE = 32802;

// The X11 start state of a window (ICCCM WM_HINTS initial_state).
#include "ui/WindowStartState.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// ICCCM 4.1.2.4: the WM_HINTS record, nine 32-bit fields; flag 2 says the start state is given.
constexpr std::uint32_t kStateHint = 1U << 1;
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;
enum : std::size_t { kFlags = 0, kInitialState = 2, kFields = 9 };

}  // namespace

void SetStartsMinimised(QWidget& window, bool minimised) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || !window.isWindow() || window.internalWinId() == 0) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    // The other hints (input, window group, ...) stay as Qt set them.
    std::array<std::uint32_t, kFields> hints{};
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kFields),
            nullptr),
        &std::free);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WM_HINTS) {
        const auto count = std::min<std::size_t>(kFields, static_cast<std::size_t>(reply->value_len));
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()), count * sizeof(std::uint32_t));
    }
    hints[kFlags] |= kStateHint;
    hints[kInitialState] = minimised ? kIconicState : kNormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        kFields, hints.data());
    xcb_flush(connection);
}

// The factory through which the main window creates its dial panel.
#include "mainwnd/DialPanelEvents.h"

#include <atomic>

namespace {
std::atomic<DialPanelFactory> g_factoryOverride{nullptr};
}  // namespace

bool SetDialPanelFactory(DialPanelFactory factory) {
    g_factoryOverride.store(factory);
    return true;
}

DialPanelFactory GetDialPanelFactory() {
    if (DialPanelFactory set = g_factoryOverride.load()) {
        return set;
    }
#ifdef QUILLO_HAVE_DIAL_PANEL
    return &CreateDialPanel;
#else
    return nullptr;
#endif
}

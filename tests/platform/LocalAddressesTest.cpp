// Which interface addresses count as usable local addresses.
#include "platform/LocalAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::InterfaceAddress;

// Builds an interface whose two state flags (up and running) are both true; the loopback flag is
// optional.
InterfaceAddress Up(std::string name, std::string address, bool loopback = false) {
    return {std::move(name), std::move(address), true, true, loopback};
}

TEST(LocalAddresses, SelectionRules) {
    struct Case {
        const char* what;
        std::vector<InterfaceAddress> all;
        std::vector<std::string> expected;
    };
    InterfaceAddress down = Up("eth1", "10.0.0.2");
    down.up = false;
    InterfaceAddress notRunning = Up("eth2", "10.0.0.3");
    notRunning.running = false;
    // Each case lists interfaces in order with the addresses expected back. The loopback address
    // counts only when no other address qualifies: in "loopback when alone" the only other
    // interface is down. Two interface names carrying the same address yield it once.
    const std::vector<Case> cases = {
        {"adapter order kept",
         {Up("eth0", "192.168.1.5"), Up("wlan0", "10.1.1.1")},
         {"192.168.1.5", "10.1.1.1"}},
        {"down and not running left out", {down, notRunning, Up("eth0", "192.168.1.5")}, {"192.168.1.5"}},
        {"0.0.0.0 left out", {Up("tun0", "0.0.0.0"), Up("eth0", "192.168.1.5")}, {"192.168.1.5"}},
        {"loopback only when nothing else",
         {Up("lo", "127.0.0.1", true), Up("eth0", "192.168.1.5")},
         {"192.168.1.5"}},
        {"loopback when alone", {Up("lo", "127.0.0.1", true), down}, {"127.0.0.1"}},
        {"duplicates once", {Up("eth0", "192.168.1.5"), Up("eth0:1", "192.168.1.5")}, {"192.168.1.5"}},
        {"nothing", {down}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::SelectUsableAddresses(c.all), c.expected) << c.what;
    }
}

TEST(LocalAddresses, TheMachineListsItsLoopbackInterface) {
    const auto all = platform::ListInterfaceAddresses();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const InterfaceAddress& a) {
        return a.address == "127.0.0.1" && a.loopback && a.up;
    }));
    EXPECT_FALSE(platform::UsableLocalIPv4Addresses().empty());
}

}  // namespace

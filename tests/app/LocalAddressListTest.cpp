// The local address list: current address, moving on with wrap-around, refresh, and the override.
#include "app/LocalAddressList.h"

#include <gtest/gtest.h>

#include "tests/platform/ScopedEnv.h"

namespace {

// Two addresses. Each call to NextLocalIp moves one step, and going past the last one comes back
// to the first.
TEST(LocalAddressList, NextWrapsToTheFirstAndSaysSo) {
    LocalAddressList list([] { return std::vector<std::string>{"192.168.1.5", "10.0.0.7"}; });
    EXPECT_EQ(list.GetCurrentLocalIp(), "192.168.1.5");
    bool wrapped = false;
    EXPECT_EQ(list.NextLocalIp(wrapped), "10.0.0.7");
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(list.GetCurrentLocalIp(), "10.0.0.7");
    EXPECT_EQ(list.NextLocalIp(wrapped), "192.168.1.5");
    EXPECT_TRUE(wrapped);
    // The flag is set beforehand. Moving from the first address to the second does not wrap, and
    // the flag keeps the caller's true, so callers must clear it themselves.
    wrapped = true;
    list.NextLocalIp(wrapped);
    EXPECT_TRUE(wrapped);  // left alone when not wrapping
}

// After two steps the index is 2. Refreshing down to one address keeps index 2, which is past the
// end, so GetCurrentLocalIp gives the first address. An empty refresh returns false, and both
// getters then give "".
TEST(LocalAddressList, RefreshKeepsThePositionAndAnOutOfRangePositionGivesTheFirst) {
    std::vector<std::string> found = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    LocalAddressList list([&] { return found; });
    bool wrapped = false;
    list.NextLocalIp(wrapped);
    list.NextLocalIp(wrapped);
    EXPECT_EQ(list.GetCurrentLocalIp(), "10.0.0.3");
    found = {"10.0.0.9"};
    EXPECT_TRUE(list.RefreshLocalAddresses());
    EXPECT_EQ(list.CurrentIndex(), 2);
    EXPECT_EQ(list.GetCurrentLocalIp(), "10.0.0.9");
    found.clear();
    EXPECT_FALSE(list.RefreshLocalAddresses());
    EXPECT_EQ(list.GetCurrentLocalIp(), "");
    EXPECT_EQ(list.NextLocalIp(wrapped), "");
}

TEST(LocalAddressList, TheOverrideIsTheOnlyAddress) {
    // An override passed to the constructor replaces whatever the finder would return.
    LocalAddressList given([] { return std::vector<std::string>{"192.168.1.5"}; }, "127.0.0.2");
    EXPECT_EQ(given.Addresses(), std::vector<std::string>{"127.0.0.2"});
    {
        // QUILLO_LOCAL_IP set to an address is used as the override when none is given.
        ScopedEnv env("QUILLO_LOCAL_IP", "127.0.0.3");
        LocalAddressList fromEnvironment;
        EXPECT_EQ(fromEnvironment.Addresses(), std::vector<std::string>{"127.0.0.3"});
    }
    {
        // A value that is not an address is ignored and the system's addresses are used. This
        // expects the test host to have at least one address.
        ScopedEnv env("QUILLO_LOCAL_IP", "not-an-address");
        LocalAddressList system;
        EXPECT_FALSE(system.Addresses().empty());
        EXPECT_NE(system.GetCurrentLocalIp(), "not-an-address");
    }
}

}  // namespace

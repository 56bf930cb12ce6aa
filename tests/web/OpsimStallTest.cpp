// The simulator's stall: a back end that takes connections but reads nothing until the test
// serves them, in the order it chooses, also a request whose client has given up meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/opsim/Simulator.h"
#include "web/HTTP.h"

namespace {

using Utility::HTTP;
using Utility::Url;

class OpsimStall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Listen("127.0.0.1", 0));
        base = "http://" + sim.ListenerAddress(0);
    }
    void TearDown() override { sim.Stop(); }
    // A GET on its own thread that waits at most `timeout` for the answer.
    std::thread Get(const std::string& path, std::chrono::milliseconds timeout, int* result) {
        return std::thread([this, path, timeout, result] {
            HTTP http(Url::FromUtf8(base + path), HTTP::e_get);
            http.SetReadTimeout(timeout);
            std::string answer;
            *result = http.Get(answer);
        });
    }
    bool WaitFor(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const opsim::LoggedRequest& r : sim.Log()) {
            paths.push_back(r.path);
        }
        return paths;
    }

    opsim::Simulator sim;
    std::string base;
};

TEST_F(OpsimStall, RequestsWaitUnreadAndAreServedInTheOrderChosen) {
    sim.SetStall(true);
    int gaveUp = -1;
    std::thread first = Get("/first", std::chrono::milliseconds(200), &gaveUp);
    ASSERT_TRUE(WaitFor([&] { return sim.HeldCount() == 1; }));
    first.join();  // its client gave up and closed the connection
    EXPECT_EQ(gaveUp, Utility::ERROR_INTERNET_TIMEOUT);
    int answered = -1;
    std::thread second = Get("/second", std::chrono::milliseconds(20000), &answered);
    ASSERT_TRUE(WaitFor([&] { return sim.HeldCount() == 2; }));
    EXPECT_TRUE(sim.Log().empty()) << "a stalled back end read a request";

    ASSERT_TRUE(sim.ServeHeld(1));  // the later one first
    second.join();
    EXPECT_EQ(answered, Utility::HTTP_OK);
    EXPECT_EQ(Paths(), std::vector<std::string>{"/second"});
    ASSERT_TRUE(sim.ServeHeld(0));  // read late, after its client gave up: still carried out
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/second", "/first"}));
    EXPECT_FALSE(sim.ServeHeld(0));

    // Lifting the stall serves what waits in the order it came, and reads the next at once.
    int a = -1, b = -1;
    std::thread third = Get("/third", std::chrono::milliseconds(20000), &a);
    ASSERT_TRUE(WaitFor([&] { return sim.HeldCount() == 1; }));
    std::thread fourth = Get("/fourth", std::chrono::milliseconds(20000), &b);
    ASSERT_TRUE(WaitFor([&] { return sim.HeldCount() == 2; }));
    sim.SetStall(false);
    third.join();
    fourth.join();
    EXPECT_EQ(a, Utility::HTTP_OK);
    EXPECT_EQ(b, Utility::HTTP_OK);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/second", "/first", "/third", "/fourth"}));
    int c = -1;
    Get("/fifth", std::chrono::milliseconds(20000), &c).join();
    EXPECT_EQ(c, Utility::HTTP_OK);
}

TEST_F(OpsimStall, AListenerThatGoesDownDropsWhatWaitsUnread) {
    sim.SetStall(true);
    int result = -1;
    std::thread waiting = Get("/dropped", std::chrono::milliseconds(20000), &result);
    ASSERT_TRUE(WaitFor([&] { return sim.HeldCount() == 1; }));
    ASSERT_TRUE(sim.SetListenerUp(0, false));
    waiting.join();
    EXPECT_EQ(sim.HeldCount(), 0u);
    EXPECT_TRUE(sim.Log().empty()) << "a dropped request was carried out";
}

}  // namespace

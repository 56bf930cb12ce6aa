// The network step of the diagnosis: it blames the user's network only when the system does not
// know the machine online and no connectivity site answers; an operator that is down on an online
// machine passes the step (the login step then tells the service's fault).
#include <gtest/gtest.h>
#include <httplib.h>

#include <QNetworkInformation>
#include <memory>
#include <mutex>
#include <thread>

#include "diagnose/DiagnoseWorker.h"
#include "diagnose/MachineNetwork.h"

namespace {

using diagnose::MachineNetwork;

// The table covers every MachineNetwork state with and without a site answering: an answer always
// passes the step, kOnline passes even without one, and kOffline, kLocalOnly and kUnknown fail
// only when no site answered.
TEST(MachineNetwork, TheStepBlamesTheNetworkOnlyWhenNothingSaysItWorks) {
    const struct {
        MachineNetwork machine;
        bool siteAnswered;
        bool passes;
    } cases[] = {
        {MachineNetwork::kOnline, false, true},     {MachineNetwork::kOnline, true, true},
        {MachineNetwork::kOffline, false, false},   {MachineNetwork::kOffline, true, true},
        {MachineNetwork::kLocalOnly, false, false}, {MachineNetwork::kLocalOnly, true, true},
        {MachineNetwork::kUnknown, false, false},   {MachineNetwork::kUnknown, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diagnose::NetworkStepPasses(c.machine, c.siteAnswered), c.passes)
            << static_cast<int>(c.machine) << " " << c.siteAnswered;
    }
}

// Qt's Site and Local reachability both map to kLocalOnly, so only Online counts as online; the
// interface list is judged separately by FromInterfaces.
TEST(MachineNetwork, QtReachabilityAndTheInterfacesMapToTheMachinesState) {
    using R = QNetworkInformation::Reachability;
    EXPECT_EQ(diagnose::FromReachability(static_cast<int>(R::Online)), MachineNetwork::kOnline);
    EXPECT_EQ(diagnose::FromReachability(static_cast<int>(R::Site)), MachineNetwork::kLocalOnly);
    EXPECT_EQ(diagnose::FromReachability(static_cast<int>(R::Local)), MachineNetwork::kLocalOnly);
    EXPECT_EQ(diagnose::FromReachability(static_cast<int>(R::Disconnected)), MachineNetwork::kOffline);
    EXPECT_EQ(diagnose::FromReachability(static_cast<int>(R::Unknown)), MachineNetwork::kUnknown);

    // The three non-loopback entries differ from wired only in one flag each, so each case
    // isolates one reason an interface does not count.
    const platform::InterfaceAddress loopback{"lo", "127.0.0.1", true, true, true};
    const platform::InterfaceAddress wired{"eth0", "192.168.1.20", true, true, false};
    platform::InterfaceAddress cableOut = wired;
    cableOut.running = false;
    platform::InterfaceAddress down = wired;
    down.up = false;
    const struct {
        const char* name;
        std::vector<platform::InterfaceAddress> interfaces;
        // Only "a working interface" yields kOnline: a non-loopback interface that is both up and
        // running; loopback alone or an empty list is kOffline.
        MachineNetwork state;
    } cases[] = {
        {"nothing", {}, MachineNetwork::kOffline},
        {"loopback only", {loopback}, MachineNetwork::kOffline},
        {"a cable out", {loopback, cableOut}, MachineNetwork::kOffline},
        {"an interface down", {loopback, down}, MachineNetwork::kOffline},
        {"a working interface", {loopback, cableOut, wired}, MachineNetwork::kOnline},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diagnose::FromInterfaces(c.interfaces), c.state) << c.name;
    }
}

// Records the report lines; stops the run once the network step has its outcome, so that no
// login is tried.
class NetworkStepSink : public diagnose::DiagnoseSink {
public:
    // The same stop flag is handed to the DiagnoseWorker, so setting it here is what ends the run.
    explicit NetworkStepSink(std::shared_ptr<std::atomic<bool>> stop) : stop_(std::move(stop)) {}
    void SetLine(diagnose::Line line, const std::string& text) override {
        std::lock_guard<std::mutex> hold(lock_);
        lines[line] = text;
        // While the step runs its line is exactly kNetworkStep; the outcome appends kPassed or
        // kFailed, so any other text means the step is decided.
        if (line == diagnose::kNetwork && text != diagnose::kNetworkStep) {
            stop_->store(true);
        }
    }
    void StepFailed() override {}
    void ApplyLogin(const LoginReplyCopy&) override {}
    void RestartSipAndRegister(const PreferenceSetting&, const std::string&, const std::string&) override {}

    // One slot per report line, indexed by diagnose::Line; a slot never set stays empty, which the
    // test uses to prove the login line was never written.
    std::array<std::string, diagnose::kLineCount> lines;

private:
    std::mutex lock_;
    std::shared_ptr<std::atomic<bool>> stop_;
};

TEST(DiagnoseWorker, TheNetworkStepAsksTheSitesOnlyWhenTheMachineIsNotKnownOnline) {
    httplib::Server site;
    std::atomic<int> asked{0};
    site.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        res.set_content("ok", "text/plain");
    });
    // Binding to any free loopback port avoids clashes; the wait loop below keeps the first case
    // from trying the site before it listens.
    const int port = site.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { site.listen_after_bind(); });
    while (!site.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string answering = "127.0.0.1:" + std::to_string(port);
    // A refused connection on port 1 makes this site fail at once instead of timing out.
    const std::string silent = "127.0.0.1:1";  // nothing listens on port 1

    const std::string passed = std::string(diagnose::kNetworkStep) + diagnose::kPassed;
    const std::string failed = std::string(diagnose::kNetworkStep) + diagnose::kFailed;
    const struct {
        const char* name;
        MachineNetwork machine;
        std::vector<std::string> sites;
        std::string line;
        std::string verdict;
        // The asked count shows when sites are tried at all: zero for every kOnline case, and one
        // where an answering site follows a silent one, so a failed site does not end the search.
        int asked;
    } cases[] = {
        {"online, the operator down", MachineNetwork::kOnline, {silent, silent}, passed, "", 0},
        {"online, the operator up", MachineNetwork::kOnline, {answering}, passed, "", 0},
        {"offline", MachineNetwork::kOffline, {silent, silent}, failed, diagnose::kNetworkVerdict, 0},
        {"local network only", MachineNetwork::kLocalOnly, {silent}, failed, diagnose::kNetworkVerdict, 0},
        {"offline, the operator on this machine",
         MachineNetwork::kOffline,
         {silent, answering},
         passed,
         "",
         1},
        {"unknown, a site answers", MachineNetwork::kUnknown, {answering}, passed, "", 1},
        {"unknown, no site answers",
         MachineNetwork::kUnknown,
         {silent},
         failed,
         diagnose::kNetworkVerdict,
         0},
    };
    for (const auto& c : cases) {
        // Each case needs a new stop flag, since the previous run left its flag set, and a zeroed
        // count.
        asked = 0;
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto sink = std::make_shared<NetworkStepSink>(stop);
        diagnose::DiagnoseInput input;
        input.sites = c.sites;
        input.machineNetwork = c.machine;
        diagnose::DiagnoseWorker(sink, input, stop).Run();
        EXPECT_EQ(sink->lines[diagnose::kNetwork], c.line) << c.name;
        EXPECT_EQ(sink->lines[diagnose::kVerdict], c.verdict) << c.name;
        // An empty login line shows the stop took effect before the login step.
        EXPECT_TRUE(sink->lines[diagnose::kLogin].empty()) << c.name;
        EXPECT_EQ(asked.load(), c.asked) << c.name;
    }
    // Stopping the server lets listen_after_bind return, so the serving thread can be joined.
    site.stop();
    serving.join();
}

}  // namespace

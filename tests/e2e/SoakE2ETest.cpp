// A long run of the whole program in process: logged in to the demo servers (simulated operator,
// kamailio, coturn), it makes and ends 50 calls in a row to an answering baresip through the dial
// panel, then sends 200 web requests and takes their replies. Its memory and thread count after
// the run must stay near their level after the first calls: a leak or a thread left behind per
// call or per request fails it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "core/AppCore.h"
#include "mainwnd/LogonDlg.h"
#include "mainwnd/MainFrameDlg.h"
#include "mainwnd/dial/DialPanel.h"
#include "media/MediaLock.h"
#include "media/MediaManager.h"
#include "tests/e2e/LoginEnvironment.h"
#include "tests/e2e/ProgramTestSupport.h"
#include "ui/SharedResources.h"
#include "web/WebServerInterface.h"

namespace {

// Resident memory of this process, in KiB, after the allocator gave back what it only keeps
// cached (freed memory is not a leak; what stays in use is).
long ResidentKiB() {
    ::malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Shared libraries mapped for execution: the voice engine loads its plug-ins (and what they pull
// in) once, on first use; that step is not a leak.
int LoadedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int libs = 0;
    while (std::getline(maps, line)) {
        libs += line.find(".so") != std::string::npos && line.find(" r-xp ") != std::string::npos;
    }
    return libs;
}

std::string ThreadNames() {
    std::map<std::string, int> names;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                ++names[name];
            }
        }
        ::closedir(dir);
    }
    std::string out;
    for (const auto& [name, n] : names) {
        out += name + " x" + std::to_string(n) + ", ";
    }
    return out;
}

int ThreadCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ++count;
            }
        }
        ::closedir(dir);
    }
    return count;
}

// The end of a long text: what a failed call leaves to read in the CI output.
std::string Tail(const std::string& text, std::size_t chars = 4000) {
    return text.size() > chars ? "..." + text.substr(text.size() - chars) : text;
}

std::string TalkLogTail() {
    std::ifstream file(QUILLO_BINARY_DIR "/soak_e2e_talk.log");
    return Tail(std::string(std::istreambuf_iterator<char>(file), {}));
}

// The program's surroundings alone: the soak logs in itself, with its own call settings.
using SoakE2E = ProgramTest;

TEST_F(SoakE2E, FiftyCallsAndTwoHundredWebRequestsLeaveMemoryAndThreadsWhereTheyWere) {
    testsupport::BaresipPeer peer;
    ASSERT_TRUE(peer.Start({"10099", "quillopeer", g_env->sipPort(), true, 440.0, {}})) << peer.Log();
    ASSERT_TRUE(peer.WaitRegistered()) << peer.Log();

    core_ = std::make_unique<AppCore>();
    core_->Settings().CallType = 0;  // calls go out over SIP, not as call-backs
    main_ = std::make_unique<MainFrameDlg>(*core_);
    main_->Start();
    LogInAndWaitRegistered("10000001", "quillo1");
    auto* panel = dynamic_cast<DialPanel*>(main_->GetDialPanel());
    ASSERT_NE(panel, nullptr);
    main_->SetCallMode(true);
    SIP_Control& sip = core_->Sip();

    // Each call stays up until its audio is received (media started), then the user hangs up.
    auto receiving = [&] {
        MediaLockGuard hold(g_mediaLock);
        return core_->Media()->basicAudio().receiving();
    };
    auto oneCall = [&](int n) {
        // The registration is refreshed every few seconds here (it lasts 12 s): a dial while a
        // refresh is under way, its challenge included, places the call all the same.
        panel->Service().DialNumber("10099");
        const auto what = [&] {
            return "\nthe peer:\n" + Tail(peer.Log()) + "\nthe program:\n" + TalkLogTail();
        };
        ASSERT_TRUE(WaitFor([&] { return sip.HasTalkingLine() && receiving(); }, 30000))
            << "call " << n << " talking " << sip.HasTalkingLine() << " receiving " << receiving() << what();
        panel->Service().EndCall(2);
        ASSERT_TRUE(WaitFor([&] { return !sip.HasActiveLine() && !receiving(); }, 30000))
            << "call " << n << what();
    };
    // Warm-up: the first calls set the voice engine up and load its plug-ins. The level to hold is
    // the one once the loaded libraries stayed the same over three calls.
    int calls = 0;
    int libs = -1;
    for (int steady = 0; steady < 3 && calls < 20;) {
        oneCall(++calls);
        if (HasFatalFailure()) {
            return;
        }
        const int now = LoadedLibraries();
        steady = now == libs ? steady + 1 : 0;
        libs = now;
    }
    const long rssAfterWarmUp = ResidentKiB();
    const int threadsAfterWarmUp = ThreadCount();
    const std::string namesAfterWarmUp = ThreadNames();
    const int libsAfterWarmUp = LoadedLibraries();
    while (calls < 50) {
        oneCall(++calls);
        if (HasFatalFailure()) {
            return;
        }
    }

    WebServerInterface& web = WebServerInterface::GetInstance();
    const std::size_t requestsBefore = g_env->sim().Log().size();
    for (int i = 0; i < 200; ++i) {
        web.QueryBalance();
    }
    ASSERT_TRUE(WaitFor([&] { return g_env->sim().Log().size() >= requestsBefore + 200; }, 60000));
    // The replies went through the router and the mailbox: the UI thread has drained them all.
    ASSERT_TRUE(WaitFor([&] { return core_->Mailbox().Pending() == 0; }, 30000));

    const long rssAfter = ResidentKiB();
    const int threadsAfter = ThreadCount();
    EXPECT_EQ(LoadedLibraries(), libsAfterWarmUp) << "libraries were loaded after the warm-up";
    EXPECT_LE(threadsAfter, threadsAfterWarmUp + 2)
        << "threads left behind by calls or requests; after the warm-up: " << namesAfterWarmUp
        << "\nat the end: " << ThreadNames();
    EXPECT_LE(rssAfter - rssAfterWarmUp, 8 * 1024)
        << "memory grew from " << rssAfterWarmUp << " KiB to " << rssAfter << " KiB over " << calls
        << " calls and 200 web requests";
}

}  // namespace
int main(int argc, char** argv) {
    return RunProgramTestsInEnvironment(argc, argv, "soak_e2e_talk.log");
}

// The exit's deregistration against real registrars on loopback: kamailio with digest
// authentication (which challenges the deregistration too), and a registrar that stops answering.
// The real stack and the registration service run as in the program, the service's events and
// alarms handled on the test's thread as the UI thread handles them.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/LocalAddressList.h"
#include "app/PreferenceSetting.h"
#include "core/registration/RegistrationService.h"
#include "core/registration/SipRegistrationEngines.h"
#include "sip/message/CSipMessage.h"
#include "sip/stack/SIP_Control.h"
#include "sip/stack/SipDigest.h"
#include "sip/stack/SipMessageAdapter.h"
#include "tests/core/RegistrationFakes.h"
#include "tests/support/FreePorts.h"
#include "tests/support/LoopbackUdpSocket.h"
#include "tests/support/SipPeers.h"

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackUdpSocket;

// A generous deadline: the exit must end by itself well before it.
constexpr auto kDeadline = 20s;

// The next datagram within the timeout, or nullopt.
std::optional<std::string> ReceiveWithin(const LoopbackUdpSocket& socket, std::chrono::milliseconds timeout) {
    pollfd p{socket.fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return std::nullopt;
    }
    return socket.Receive();
}

// The value of a header line of a message text ("" when none).
std::string HeaderLine(const std::string& message, const std::string& name) {
    const std::size_t at = message.find("\r\n" + name + ":");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + 2;
    return message.substr(start, message.find("\r\n", start) - start);
}

// The service over the real stack, with the steady clock and a window that keeps its alarms.
class ExitRig {
public:
    ExitRig(int registrarPort, const std::string& user, const std::string& password) {
        SipControlOptions options;
        options.scramble = SipWireScramble(0);
        sip_ = std::make_unique<SIP_Control>(std::move(options));
        sip_->SetT1(200);
        sip_->SetNotifySink([this](const SNotifyMsg& m) {
            std::lock_guard<std::mutex> hold(lock_);
            events_.push_back(m);
            arrived_.notify_all();
            return 0;
        });
        engines_ = std::make_unique<SipRegistrationEngines>(*sip_, addresses_);
        settings_.UserName = user;
        settings_.Password = password;
        settings_.LocalSipPort = static_cast<std::uint16_t>(testsupport::FreeUdpPort());
        settings_.SetSipServerAddress("127.0.0.1:" + std::to_string(registrarPort));
        service_ = std::make_unique<RegistrationService>(*engines_, settings_, clock_);
        view_.clock = &clock_;
        service_->SetView(&view_);
    }
    ~ExitRig() {
        service_->SetView(nullptr);
        sip_->SetNotifySink(nullptr);
        sip_->StopModule();
    }

    void Login() {
        service_->ConfigureAndStop();
        service_->StartModule();
        service_->Register();
    }
    // Handles events and alarms as the UI thread does until `done` holds; false at the deadline.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::optional<SNotifyMsg> next;
            {
                std::unique_lock<std::mutex> hold(lock_);
                arrived_.wait_for(hold, 20ms, [&] { return !events_.empty(); });
                if (!events_.empty()) {
                    next = events_.front();
                    events_.pop_front();
                }
            }
            if (next) {
                service_->OnSipEvent(*next);
                service_->AfterSipEvent();
            }
            for (auto it = view_.armed.begin(); it != view_.armed.end(); ++it) {
                if (it->second <= clock_.NowMs()) {
                    const RegistrationTimer timer = it->first;
                    view_.armed.erase(it);
                    service_->OnTimer(timer);
                    break;
                }
            }
        }
        return true;
    }
    bool Registered() { return service_->State() == RegistrationState::kRegistered; }
    int Port() const { return settings_.LocalSipPort; }
    std::string OurContact() const {
        return "sip:" + settings_.UserName + "@127.0.0.1:" + std::to_string(settings_.LocalSipPort);
    }

    RegistrationService& service() { return *service_; }
    RegistrationEngines& engines() { return *engines_; }
    SIP_Control& sip() { return *sip_; }

private:
    SteadySipClock clock_;
    std::unique_ptr<SIP_Control> sip_;
    LocalAddressList addresses_{[] { return std::vector<std::string>{"127.0.0.1"}; }, "127.0.0.1"};
    std::unique_ptr<SipRegistrationEngines> engines_;
    PreferenceSetting settings_;
    regtest::FakeView view_;
    std::unique_ptr<RegistrationService> service_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<SNotifyMsg> events_;
};

// The bindings a registrar holds for an account: a REGISTER without Contact (RFC 3261 10.2.3)
// with the account's credentials; its 2xx lists them. nullopt when no 2xx came.
std::optional<std::vector<std::string>> Bindings(int registrarPort, const std::string& user,
                                                 const std::string& password, int queryNumber) {
    LoopbackUdpSocket socket;
    const std::string requestUri = "sip:127.0.0.1:" + std::to_string(registrarPort);
    const std::string callId = "binding-query-" + std::to_string(queryNumber) + "@127.0.0.1";
    auto request = [&](int cseq, const std::string& authorization) {
        return "REGISTER " + requestUri +
               " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(socket.port()) +
               ";branch=z9hG4bKq" + std::to_string(queryNumber) + "x" + std::to_string(cseq) +
               "\r\nFrom: <sip:" + user + "@127.0.0.1>;tag=q" + std::to_string(queryNumber) +
               "\r\nTo: <sip:" + user + "@127.0.0.1>\r\nCall-ID: " + callId +
               "\r\nCSeq: " + std::to_string(cseq) + " REGISTER\r\nMax-Forwards: 70\r\n" + authorization +
               "Content-Length: 0\r\n\r\n";
    };
    socket.SendTo(registrarPort, request(1, ""));
    std::optional<std::string> answer = ReceiveWithin(socket, 5000ms);
    if (!answer) {
        return std::nullopt;
    }
    if (answer->rfind("SIP/2.0 401", 0) == 0) {
        std::string text = *answer;
        CSipMessage m;
        DigestChallenge challenge;
        if (m.Decode(text.data(), static_cast<int>(text.size())) != 0 ||
            !DigestChallengeFromRecord(m.wwwAuthen, challenge)) {
            return std::nullopt;
        }
        const DigestAnswer digest = ComputeDigestAnswer(challenge, user, password, "REGISTER", requestUri);
        socket.SendTo(registrarPort, request(2, "Authorization: " + digest.HeaderValue() + "\r\n"));
        answer = ReceiveWithin(socket, 5000ms);
    }
    if (!answer || answer->rfind("SIP/2.0 200", 0) != 0) {
        return std::nullopt;
    }
    return SipMessageAdapter::ContactUris(*answer);
}

bool Holds(const std::vector<std::string>& bindings, const std::string& contact) {
    for (const std::string& b : bindings) {
        if (b == contact) {
            return true;
        }
    }
    return false;
}

// kamailio challenges the deregistration as it challenges every REGISTER: the exit answers it,
// and the binding is gone, also when a refresh was on its way at the exit.
TEST(RegistrationExitPeers, AfterTheExitTheRegistrarHoldsNoBindingOfOurs) {
    if (!testsupport::HavePrograms({"kamailio"})) {
        GTEST_SKIP() << "kamailio not installed";
    }
    testsupport::KamailioServer kamailio;
    ASSERT_TRUE(kamailio.Start()) << kamailio.Log();
    int query = 0;
    for (const bool refreshUnderWay : {false, true}) {
        SCOPED_TRACE(refreshUnderWay ? "a refresh under way" : "registered");
        ExitRig rig(kamailio.port(), "alice", "alicepw");
        rig.Login();
        ASSERT_TRUE(rig.RunUntil([&] { return rig.Registered(); })) << kamailio.Log();
        const auto before = Bindings(kamailio.port(), "alice", "alicepw", ++query);
        ASSERT_TRUE(before.has_value()) << kamailio.Log();
        ASSERT_TRUE(Holds(*before, rig.OurContact())) << "the query does not see our binding";

        if (refreshUnderWay) {
            // The refresh alarm's commands; its challenge is not answered before the exit.
            rig.engines().ResetRegisterState();
            rig.engines().Register();
        }
        bool stopped = false;
        rig.service().Shutdown([&] { stopped = true; });
        ASSERT_TRUE(rig.RunUntil([&] { return stopped; })) << "the exit never ended";
        const auto after = Bindings(kamailio.port(), "alice", "alicepw", ++query);
        ASSERT_TRUE(after.has_value()) << kamailio.Log();
        EXPECT_FALSE(Holds(*after, rig.OurContact())) << "the binding stayed at the registrar";
    }
}

// A registrar that answered the registration and then goes silent: the exit sends the
// deregistration and ends by itself, without its answer.
TEST(RegistrationExitPeers, ASilentRegistrarDoesNotHoldTheExit) {
    LoopbackUdpSocket registrar;
    ExitRig rig(registrar.port(), "alice", "alicepw");
    rig.Login();
    // The registrar grants the REGISTER: its answer echoes the transaction's headers.
    const std::optional<std::string> reg = ReceiveWithin(registrar, 5000ms);
    ASSERT_TRUE(reg.has_value()) << "no REGISTER";
    std::string ok = "SIP/2.0 200 OK\r\n";
    for (const char* name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
        ok += HeaderLine(*reg, name) + "\r\n";
    }
    ok += "Contact: <" + rig.OurContact() + ">;expires=360\r\nContent-Length: 0\r\n\r\n";
    registrar.SendTo(rig.Port(), ok);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Registered(); }));

    bool stopped = false;
    rig.service().Shutdown([&] { stopped = true; });
    EXPECT_TRUE(rig.RunUntil([&] { return stopped; })) << "the exit waits for the silent registrar";
    // The deregistration did go out.
    std::optional<std::string> dereg = ReceiveWithin(registrar, 1000ms);
    ASSERT_TRUE(dereg.has_value());
    EXPECT_NE(dereg->find("\r\nExpires: 0\r\n"), std::string::npos) << *dereg;
}

}  // namespace

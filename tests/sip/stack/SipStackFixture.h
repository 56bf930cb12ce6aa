// A SIP_Control on a loop network with a hand-driven clock, facing a scripted server endpoint
// that the test reads from and answers for.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sip/stack/CLoopNetwork.h"
#include "sip/stack/SIP_Control.h"
#include "tests/sip/stack/SeenMessage.h"

class SipStackFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t kLoopback = 0x7f000001;
    static constexpr std::uint16_t kServerPort = 15060;
    static constexpr std::uint16_t kPhonePort = 15070;

    SipStackFixture();
    ~SipStackFixture() override;

    // Delivers what is due, both ways.
    void Pump() { net.Pump(); }
    // Moves the clock on in 100 ms ticks, running the stack's timers like its thread does.
    void Advance(int ms);
    // The messages that reached the server since the last call, decoded.
    std::vector<SeenMessage> TakeAtServer();
    // The only message at the server with this method (requests) or status (responses).
    SeenMessage Expect(const std::string& methodOrStatus);
    // Sends a message from the server (or from another address) to the phone.
    void FromServer(const std::string& text);
    void FromAddress(const SipAddress& from, const std::string& text);
    std::vector<int> EventTypes() const;
    void ClearEvents() { events.clear(); }

    // A response to a request, built from its headers.
    static std::string Respond(const SeenMessage& req, int status, const std::string& toTag = "srv1",
                               const std::string& extraHeaders = "", const std::string& body = "");
    // Registers (401 with qop, then 200).
    void RegisterOk();

    ManualSipClock clock;
    CLoopNetwork net{clock};
    std::unique_ptr<ISipTransport> server;
    std::vector<std::string> atServer;
    std::vector<SNotifyMsg> events;
    std::unique_ptr<SIP_Control> ua;
};

// What the media streams use outside themselves: the voice engine, the local address and port
// set-up, and the NAT pinhole. The program uses the process-wide ones; tests give their own.
#pragma once

#include <atomic>
#include <functional>

#include "media/NatPinhole.h"
#include "sonarel/GipsVoiceEngineLib.h"
#include "stun/LocalSetup.h"

struct MediaEnvironment {
    using Pinhole =
        std::function<int(const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&)>;

    GipsVoiceEngineLib* engine = nullptr;
    LocalSetup* localSetup = nullptr;
    Pinhole pinhole;

    // GetGipsVoiceEngineLib, GetLocalSetup and OpenNatPinhole.
    static MediaEnvironment Process();
};

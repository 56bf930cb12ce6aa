// What the media streams use outside themselves: the voice engine, the local address and port
// set-up, the NAT pinhole and the video capture devices. The program uses the process-wide ones; tests give
// their own.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "media/NatPinhole.h"
#include "media/video/VideoCaptureDevice.h"
#include "sonarel/GipsVoiceEngineLib.h"
#include "stun/LocalSetup.h"

struct MediaEnvironment {
    using Pinhole =
        std::function<int(const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&)>;

    GipsVoiceEngineLib* engine = nullptr;
    LocalSetup* localSetup = nullptr;
    Pinhole pinhole;
    // The video capture devices present; unset means none (the process lists the system's).
    std::function<std::vector<VideoCaptureDevice>()> videoDevices;

    // GetGipsVoiceEngineLib, GetLocalSetup and OpenNatPinhole.
    static MediaEnvironment Process();
};

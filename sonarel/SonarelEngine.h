// Sonarel: the voice engine over GStreamer. One channel = a send pipeline and a receive pipeline
// sharing one bound UDP socket (symmetric RTP). One lock guards the engine's state; GStreamer
// threads never take it: they only touch a channel's small "tap" of copied observations.
//
// Channel life:  CreateChannel -> SetLocalReceiver (bind) -> StartReceive (receive pipeline)
//                -> StartPlayout (open the valve to the speaker) ; StartSend (send pipeline)
//                -> Stop* -> DeleteChannel (pipelines to NULL, socket closed: the port is free).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "sonarel/GipsVoiceEngineLib.h"

// One received RTP packet as it arrived at a channel's socket (test backend only).
struct SonarelRtpPacket {
    uint32_t fromIp = 0;  // host order
    uint16_t fromPort = 0;
    std::vector<uint8_t> head;  // the first 16 bytes: the RTP header and the start of the payload
    size_t size = 0;            // whole packet
    std::chrono::steady_clock::time_point at;
};

class SonarelEngine : public GipsVoiceEngineLib {
public:
    SonarelEngine();
    ~SonarelEngine() override;
    SonarelEngine(const SonarelEngine&) = delete;
    SonarelEngine& operator=(const SonarelEngine&) = delete;

    // GStreamer's set-up, once (a failure is tried again). The calls that need it (codecs,
    // channels, file play) also do it on first use, so Init may run early on any thread.
    int Init() override;
    int CreateChannel() override;
    int DeleteChannel(int channel) override;
    int GetCodec(int index, GipsCodecInst& codec) override;
    int GetCodecCount() override;
    int SetSendCodec(int channel, const GipsCodecInst& codec) override;
    int SetLocalReceiver(int channel, int port, int rtcpPort, const std::string& ip) override;
    int SetSendPort(int channel, int port) override;
    int SetSendAddress(int channel, const std::string& ip) override;
    int StartReceive(int channel) override;
    int StartPlayout(int channel) override;
    int StartSend(int channel) override;
    int StopReceive(int channel) override;
    int StopPlayout(int channel) override;
    int StopSend(int channel) override;
    int Terminate() override;
    int SetDtmfPayloadType(int channel, int payloadType) override;
    int SendDtmf(int channel, int digit, bool outOfBand) override;
    int SetReceivePayloadType(int channel, const GipsCodecInst& codec) override;
    int SetSoundDevices(int waveIn, int waveOut) override;
    int PlayFile(int channel, const std::string& path, bool loop, int format, float volume) override;
    int StopFileOnChannel(int channel) override;
    int SetEcStatus(bool enable) override;
    int SetNsStatus(bool enable) override;
    int SetAgcStatus(bool enable) override;
    int SetJitterDelay(int milliseconds) override;

    // The test backend: a sine tone per channel in place of the microphone, captured PCM in
    // place of the speaker, and a record of the RTP each channel receives. Tests and the
    // benchmark switch it on before creating channels; the program never does.
    void UseTestBackend(bool on);
    // Whether test-backend channels record the RTP they receive (on by default). The benchmark
    // turns it off to measure the engine without the test's instrumentation.
    void ObserveTestRtp(bool on);
    void SetTestTone(int channel, double frequency, double volume);  // volume 0 = silence
    std::vector<int16_t> TakeReceivedPcm(int channel);               // 8 kHz mono
    std::vector<SonarelRtpPacket> TakeReceivedRtp(int channel);
    uint64_t FilePlaySamples(int channel);  // samples the file player has output so far
    bool IsSending(int channel);
    bool IsFilePlaying(int channel);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The voice engine interface that the media manager drives: channels of symmetric RTP with a
// codec, a jitter buffer, sound devices, DTMF and local file play. GetGipsVoiceEngineLib gives
// the process's engine ("Sonarel", our own library over GStreamer).
//
// Results: 0 (or a channel id / count) on success, -1 on failure. Every operation may block
// while pipelines change state; none is called from a GStreamer thread.
#pragma once

#include <string>

// One codec record, as GetCodec fills it and SetSendCodec / SetReceivePayloadType read it.
struct GipsCodecInst {
    int pltype = -1;     // RTP payload type
    std::string plname;  // "PCMU", "PCMA", "G729", "audio/telephone-event", ...
    int plfreq = 8000;   // clock rate
    int pacsize = 160;   // samples per packet
    int channels = 1;
    int rate = 64000;  // bit/s
};

class GipsVoiceEngineLib {
public:
    virtual ~GipsVoiceEngineLib() = default;

    virtual int Init() = 0;
    virtual int CreateChannel() = 0;
    virtual int DeleteChannel(int channel) = 0;
    virtual int GetCodec(int index, GipsCodecInst& codec) = 0;
    virtual int GetCodecCount() = 0;
    virtual int SetSendCodec(int channel, const GipsCodecInst& codec) = 0;
    // Binds the channel's one socket; its send and receive side both use it (symmetric RTP).
    virtual int SetLocalReceiver(int channel, int port, int rtcpPort, const std::string& ip) = 0;
    virtual int SetSendPort(int channel, int port) = 0;
    virtual int SetSendAddress(int channel, const std::string& ip) = 0;
    virtual int StartReceive(int channel) = 0;
    virtual int StartPlayout(int channel) = 0;
    virtual int StartSend(int channel) = 0;
    virtual int StopReceive(int channel) = 0;
    virtual int StopPlayout(int channel) = 0;
    virtual int StopSend(int channel) = 0;
    virtual int Terminate() = 0;
    virtual int SetDtmfPayloadType(int channel, int payloadType) = 0;
    // digit 0-9, 10 = '*', 11 = '#', 12-15 = A-D. outOfBand: RFC 4733 events; else in-band tones.
    virtual int SendDtmf(int channel, int digit, bool outOfBand) = 0;
    virtual int SetReceivePayloadType(int channel, const GipsCodecInst& codec) = 0;
    // Indexes into ListAudioDevices (AudioDeviceList.h); -1 = the default device.
    virtual int SetSoundDevices(int waveIn, int waveOut) = 0;
    virtual int PlayFile(int channel, const std::string& path, bool loop, int format, float volume) = 0;
    virtual int StopFileOnChannel(int channel) = 0;

    // The four tuning calls the media manager makes after Init.
    virtual int SetEcStatus(bool enable) = 0;
    virtual int SetNsStatus(bool enable) = 0;
    virtual int SetAgcStatus(bool enable) = 0;
    virtual int SetJitterDelay(int milliseconds) = 0;
};

// The process's engine, created on first use (not by a static initialiser).
GipsVoiceEngineLib& GetGipsVoiceEngineLib();

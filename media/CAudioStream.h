// The audio stream: SDP negotiation against the local template and the voice-engine channel
// that carries the call's audio.
//
//   SetRemoteMediaDes --changed--> StartMedia: PrepareStart (stop both; a pinhole only when
//        we do not send: our RTP opens the mapping itself)
//        -> [pinhole on the media worker] -> FinishStart: StartRX if the peer sends,
//           StartTX if we send -> running ; StopAll -> idle (channel deleted, port free)
#pragma once

#include <string>
#include <vector>

#include "media/AudioCodecTable.h"
#include "media/CMediaStream.h"
#include "media/MediaEnvironment.h"

class CAudioStream : public CMediaStream {
public:
    CAudioStream(MediaEnvironment& env, const AudioCodecTable& codecs);
    ~CAudioStream() override;

    std::optional<PinholeRequest> PrepareStart() override;
    int FinishStart() override;
    int StartTX() override;
    int StartRX() override;
    int StopTX() override;
    int StopRX() override;
    bool SetRemoteMediaDes(const CMediaDes& remote) override;

    void SetInputDevice(int index) { waveIn_ = index; }
    void SetOutputDevice(int index) { waveOut_ = index; }
    void SetMediaOption(unsigned char option) { mediaOption_ = option; }
    void SetSpeakerEnabled(bool enabled) { speakerEnabled_ = enabled; }
    bool speakerEnabled() const { return speakerEnabled_; }

    int PlayFile(const std::string& path, bool loop);
    int StopPlayFile();
    bool filePlaying() const { return filePlaying_; }
    // RFC 4733 events when telephone-event was negotiated, in-band tones otherwise.
    int SendDtmf(int digit);

    int channel() const { return channel_; }
    bool telephoneEvent() const { return teNegotiated_; }
    int telephoneEventPayload() const { return tePayload_; }

private:
    // The engine's index for the first codec of the list a side starts with, or -1 when that
    // side may not start (no codec, one the engine lacks, or the engine's index 1).
    int StartableIndex(const std::vector<AudioCodecEntry>& codecs) const;
    // Readies the channel for one side: when the other side runs, that side is paused around
    // the sound-device set-up; otherwise a new channel is set up. False when the engine refused
    // (no channel is left behind).
    bool OpenChannel(bool otherSideRuns, int (GipsVoiceEngineLib::*pause)(int),
                     int (GipsVoiceEngineLib::*resume)(int));
    // A new channel: devices, send address and port, the local receiver.
    bool SetUpChannel();
    // Once neither side runs, the channel goes (and with it the bound port).
    void CloseChannelIfIdle();
    bool RemoteMedia(std::string& address, int& port) const;
    void Refuse(const CMediaDes& remote, const char* message);

    MediaEnvironment& env_;
    const AudioCodecTable& codecs_;
    int channel_ = -1;
    int waveIn_ = -1;
    int waveOut_ = -1;
    bool filePlaying_ = false;
    bool teNegotiated_ = false;
    int tePayload_ = -1;
    unsigned char mediaOption_ = 0;
    bool speakerEnabled_ = true;
};

// The audio stream: SDP negotiation against the local template and the voice-engine channel
// that carries the call's audio.
//
//   SetRemoteMediaDes --changed--> StartMedia: PrepareStart (stop both; pinhole wanted?)
//        -> [pinhole on the media worker] -> FinishStart: StartRX if the peer sends,
//           StartTX if we send -> running ; StopAll -> idle (channel deleted, port free)
#pragma once

#include <string>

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
    // Channel set-up shared by StartTX and StartRX; false when the engine refused a step.
    bool SetUpChannel();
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

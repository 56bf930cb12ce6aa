// The audio stream's negotiation and its voice-engine channel.
#include "media/CAudioStream.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

#include "app/Log.h"
#include "media/DirectionNegotiation.h"
#include "stun/LocalAddress.h"

namespace {

void RemoveTelephoneEvent(std::vector<AudioCodecEntry>& codecs, int* payload) {
    for (auto it = codecs.begin(); it != codecs.end();) {
        if (it->mask == e_codec_telephone_event) {
            if (payload) {
                *payload = it->payloadType;
            }
            it = codecs.erase(it);
        } else {
            ++it;
        }
    }
}

std::string NetworkOrderToText(uint32_t address) {
    return Ipv4ToText(ntohl(address));
}

// RFC 1918 addresses; the only alternate addresses worth sending to.
bool IsPrivateAddress(uint32_t hostOrder) {
    return (hostOrder >> 24) == 10 || (hostOrder >> 20) == (172u << 4 | 1) ||
           (hostOrder >> 16) == (192u << 8 | 168);
}

}  // namespace

CAudioStream::CAudioStream(MediaEnvironment& env, const AudioCodecTable& codecs)
    : CMediaStream(e_stream_audio), env_(env), codecs_(codecs) {}

CAudioStream::~CAudioStream() {
    if (channel_ >= 0 && env_.engine) {
        env_.engine->DeleteChannel(channel_);
    }
}

void CAudioStream::Refuse(const CMediaDes& remote, const char* message) {
    if (message) {
        LogError("SetRemoteMediaDes()", message);
    }
    remote_ = remote;
    changed_ = true;
    local_.port = 0;
    negotiated_ = true;
}

bool CAudioStream::SetRemoteMediaDes(const CMediaDes& remoteIn) {
    if (remoteIn.kind != e_media_audio) {
        return false;
    }
    CMediaDes t = template_;
    CMediaDes r = remoteIn;
    if (r.port == 0) {
        // The peer rejected the stream: nothing is sent to it (no substitute port).
        local_ = t;
        local_.refused = true;
        Refuse(r, "Remote audio port(0). Stream rejected!");
        return true;
    }
    // A peer on hold by address (0.0.0.0) has none, and may: nothing is sent to it.
    if (r.audioCodecs.empty() || (r.address == 0 && Receives(r.direction))) {
        local_ = t;
        Refuse(r, "Remote audio invalid!");
        return true;
    }
    // Directions: what the peer does decides what we may do.
    const std::optional<int> localDir = NegotiateDirection(t.direction, r.direction);
    if (!localDir) {
        local_ = t;
        Refuse(r, "Remote audio suppport mode unmatch!");
        return true;
    }
    t.direction = *localDir;

    int localTe = -1, remoteTe = -1;
    RemoveTelephoneEvent(t.audioCodecs, &localTe);
    RemoveTelephoneEvent(r.audioCodecs, &remoteTe);
    const bool teBoth = localTe >= 0 && remoteTe >= 0;

    std::optional<AudioCodecEntry> choice;
    for (const auto& c : r.audioCodecs) {
        if (t.HasAudioCodec(c.mask)) {
            choice = c;
            // A packet time the peer states is what it wants to receive (RFC 3264 5, 6.1);
            // otherwise we send our own. The engine packs 20 or 30 ms.
            const bool stated = r.statedPacketTime == 20 || r.statedPacketTime == 30;
            for (const auto& mine : t.audioCodecs) {
                if (mine.mask == c.mask && (mine.packetTime == 20 || mine.packetTime == 30)) {
                    choice->packetTime = mine.packetTime;
                }
            }
            if (stated) {
                choice->packetTime = r.statedPacketTime;
            }
            break;
        }
    }
    if (!choice) {
        local_ = t;
        Refuse(r, nullptr);
        return true;
    }

    // Telephone-event counts too: the running channel was given its payload type at start.
    const bool teChanged = teBoth != teNegotiated_ || (teBoth && remoteTe != tePayload_);
    const bool changed = !negotiated_ || teChanged || local_.audioCodecs.empty() ||
                         local_.direction != t.direction || remote_.address != r.address ||
                         remote_.port != r.port || local_.audioCodecs.front().mask != choice->mask ||
                         local_.audioCodecs.front().packetTime != choice->packetTime || local_.port == 0;
    if (changed) {
        remote_.address = r.address;
        remote_.port = r.port;
        remote_.direction = r.direction;
        remote_.kind = e_media_audio;
        remote_.publicAddress = r.publicAddress;
        remote_.publicPort = r.publicPort;
        remote_.privateAddress = r.privateAddress;
        remote_.privatePort = r.privatePort;
        remote_.sameAddress = r.sameAddress;
        remote_.offerer = r.offerer;
        remote_.audioCodecs = {*choice};
        t.audioCodecs = {*choice};
        t.refused = false;
        local_ = t;
    }
    teNegotiated_ = teBoth;
    tePayload_ = teBoth ? remoteTe : -1;
    // Every format both sides have, in the peer's order (RFC 3264 6.1), the chosen one first
    // (it is the peer's first common one) and telephone-event where the peer listed it. Built
    // the same way for a repeated offer, so a session refresh gets the same answer.
    std::vector<AudioCodecEntry> common;
    for (const auto& c : remoteIn.audioCodecs) {
        const bool te = c.mask == e_codec_telephone_event;
        if ((te && teBoth && c.payloadType == remoteTe) || (!te && template_.HasAudioCodec(c.mask))) {
            AudioCodecEntry entry = c.mask == choice->mask ? *choice : c;
            entry.packetTime = choice->packetTime;
            if (std::none_of(common.begin(), common.end(),
                             [&](const AudioCodecEntry& e) { return e.mask == entry.mask; })) {
                common.push_back(entry);
            }
        }
    }
    if (common.size() > 1 && common.front().mask == e_codec_telephone_event) {
        std::swap(common[0], common[1]);  // the codec we send leads: the engine starts the first
    }
    local_.audioCodecs = common;
    remote_.audioCodecs = common;
    changed_ = changed_ || changed;
    negotiated_ = true;
    return true;
}

bool CAudioStream::RemoteMedia(std::string& address, int& port) const {
    // The peer's private address is used only when both sides sit behind one NAT and it really
    // is a private address; otherwise outside input could point our media anywhere.
    if (remote_.sameAddress && remote_.privateAddress != 0 && remote_.privatePort != 0 &&
        IsPrivateAddress(remote_.privateAddress)) {
        address = Ipv4ToText(remote_.privateAddress);
        port = remote_.privatePort;
    } else {
        address = NetworkOrderToText(remote_.address);
        port = remote_.port;
    }
    return remote_.address != 0 && port != 0;
}

std::optional<PinholeRequest> CAudioStream::PrepareStart() {
    if (receiving_) {
        StopRX();
    }
    if (sending_) {
        StopTX();
    }
    if (remote_.direction == e_dir_inactive || local_.audioCodecs.empty() || remote_.audioCodecs.empty()) {
        return std::nullopt;
    }
    // Our own RTP opens the NAT mapping as well as any probe would, and at once: a stream that
    // sends starts without waiting for the peer. Only a stream that just listens knocks first.
    if (Sends(local_.direction) && local_.address != 0 && local_.port != 0) {
        return std::nullopt;
    }
    std::string address;
    int port = 0;
    if (!RemoteMedia(address, port) || local_.port == 0) {
        return std::nullopt;
    }
    PinholeRequest request;
    request.local.ip = env_.localSetup->GetLocalIp(true);
    request.local.port = env_.localSetup->GetAudioPort(true);
    request.remote.ip = ParseIpv4(address).value_or(0);
    request.remote.port = static_cast<uint16_t>(port);
    return request;
}

int CAudioStream::FinishStart() {
    // Local port 0: we refused the stream in our answer, so neither side runs (the peer sends
    // nothing, and a receive channel would only hold the port and the playout device).
    if (remote_.direction == e_dir_inactive || local_.port == 0) {
        return 0;
    }
    int result = 0;
    // Receiving needs no remote address: a peer holding us with 0.0.0.0 still sends.
    if (!remote_.audioCodecs.empty() && Sends(remote_.direction) && remote_.port != 0) {
        if (speakerEnabled_) {
            result |= StartRX();
        } else {
            LogError("Audio RX()", "speaker device unavailable!");
        }
    }
    if (!local_.audioCodecs.empty() && Sends(local_.direction) && local_.address != 0 && local_.port != 0) {
        result |= StartTX();
    }
    return result;
}

bool CAudioStream::SetUpChannel() {
    GipsVoiceEngineLib& engine = *env_.engine;
    std::string address;
    int port = 0;
    RemoteMedia(address, port);
    channel_ = engine.CreateChannel();
    if (channel_ < 0) {
        return false;
    }
    engine.SetSoundDevices(waveIn_, waveOut_);
    engine.SetSendPort(channel_, port);
    engine.SetSendAddress(channel_, address);
    // The engine binds the local (not the public) address and port.
    const uint16_t localPort = env_.localSetup->GetAudioPort(true);
    if (engine.SetLocalReceiver(channel_, localPort, 0, env_.localSetup->GetLocalIpText(true)) != 0) {
        LogError("SetUpChannel()", "the audio port " + std::to_string(localPort) + " cannot be bound");
        return false;
    }
    return true;
}

int CAudioStream::StartableIndex(const std::vector<AudioCodecEntry>& codecs) const {
    if (codecs.empty()) {
        return -1;
    }
    const int index = codecs_.IndexOf(codecs.front().mask);
    return index == 1 ? -1 : index;
}

bool CAudioStream::OpenChannel(bool otherSideRuns, int (GipsVoiceEngineLib::*pause)(int),
                               int (GipsVoiceEngineLib::*resume)(int)) {
    GipsVoiceEngineLib& engine = *env_.engine;
    if (otherSideRuns) {
        // The devices may have changed since that side started (the UI restarts a side after
        // a device change): they take effect while it is paused.
        (engine.*pause)(channel_);
        engine.SetSoundDevices(waveIn_, waveOut_);
        (engine.*resume)(channel_);
        return true;
    }
    if (SetUpChannel()) {
        return true;
    }
    if (channel_ >= 0) {
        engine.DeleteChannel(channel_);
        channel_ = -1;
    }
    return false;
}

void CAudioStream::CloseChannelIfIdle() {
    if (!sending_ && !receiving_ && channel_ >= 0) {
        env_.engine->StopReceive(channel_);
        env_.engine->DeleteChannel(channel_);  // frees the port for the next pinhole
        channel_ = -1;
    }
}

int CAudioStream::StartTX() {
    const int index = StartableIndex(remote_.audioCodecs);
    if (index < 0) {
        return -1;
    }
    const AudioCodecEntry chosen = remote_.audioCodecs.front();
    GipsVoiceEngineLib& engine = *env_.engine;
    if (!OpenChannel(receiving_, &GipsVoiceEngineLib::StopPlayout, &GipsVoiceEngineLib::StartPlayout)) {
        return -1;
    }
    GipsCodecInst codec;
    engine.GetCodec(index, codec);
    if (VoiceEnginePayloadType(chosen.mask) > 95) {
        codec.pltype = VoiceEnginePayloadType(chosen.mask);
    }
    codec.pacsize = chosen.packetTime > 0 ? chosen.packetTime * 8 : 160;  // samples at 8 kHz (all our codecs)
    engine.SetSendCodec(channel_, codec);
    if (!receiving_) {
        engine.StartReceive(channel_);
    }
    if (teNegotiated_) {
        engine.SetDtmfPayloadType(channel_, tePayload_);
    }
    engine.StartSend(channel_);
    sending_ = true;
    LogInfo("StartTX()", "-----> OPEN Audio TX");
    return 0;
}

int CAudioStream::StartRX() {
    const int index = StartableIndex(local_.audioCodecs);
    if (index < 0) {
        return -1;
    }
    const AudioCodecEntry chosen = local_.audioCodecs.front();
    GipsVoiceEngineLib& engine = *env_.engine;
    if (!OpenChannel(sending_, &GipsVoiceEngineLib::StopSend, &GipsVoiceEngineLib::StartSend)) {
        return -1;
    }
    GipsCodecInst codec;
    engine.GetCodec(index, codec);
    const int pt = VoiceEnginePayloadType(chosen.mask);
    if (pt > 95) {
        codec.pltype = pt;
        codec.pacsize = 160;
        engine.SetReceivePayloadType(channel_, codec);
    }
    const int teIndex = codecs_.IndexOf(e_codec_telephone_event);
    if (teNegotiated_ && teIndex >= 0) {
        GipsCodecInst te;
        engine.GetCodec(teIndex, te);
        te.pltype = tePayload_;
        te.pacsize = 160;
        engine.SetReceivePayloadType(channel_, te);
    }
    if (!sending_) {
        engine.StartReceive(channel_);
    }
    engine.StartPlayout(channel_);
    receiving_ = true;
    LogInfo("StartRX()", "-----> OPEN Audio RX");
    return 0;
}

int CAudioStream::StopTX() {
    if (channel_ >= 0) {
        env_.engine->StopSend(channel_);
    }
    sending_ = false;
    CloseChannelIfIdle();
    LogInfo("StopTX()", "-----> CLOSE Audio TX");
    return 0;
}

int CAudioStream::StopRX() {
    if (channel_ >= 0) {
        env_.engine->StopPlayout(channel_);
    }
    receiving_ = false;
    CloseChannelIfIdle();
    LogInfo("StopRX()", "-----> CLOSE Audio RX");
    return 0;
}

int CAudioStream::PlayFile(const std::string& path, bool loop) {
    if (path.empty()) {
        return -1;
    }
    if (filePlaying_) {
        env_.engine->StopFileOnChannel(0);
        filePlaying_ = false;
    }
    const int result = env_.engine->PlayFile(0, path, loop, 1, 1.0f);
    filePlaying_ = result == 0;
    return result;
}

int CAudioStream::StopPlayFile() {
    filePlaying_ = false;
    return env_.engine->StopFileOnChannel(0);
}

int CAudioStream::SendDtmf(int digit) {
    if (channel_ < 0 || !sending_) {
        return -1;
    }
    return env_.engine->SendDtmf(channel_, digit, teNegotiated_);
}

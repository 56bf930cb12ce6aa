// The local audio description and the audio-port STUN step.
#include "media/LocalAudioSetup.h"

#include <arpa/inet.h>

#include "app/Log.h"
#include "sdp/CSdp.h"

// Builds the audio template from the settings and the STUN result, installs it in the manager,
// then hands the same addresses to the SDP layer.
void SetLocalAudioMediaDes(MediaManager& manager, const LocalSetup& setup) {
    const LocalSetupSettings settings = setup.Settings();
    CMediaDes des;
    des.kind = e_media_audio;
    des.direction = e_dir_sendrecv;
    for (const AudioCodecEntry& c :
         {AudioCodecEntry{e_codec_g729, 20, e_pt_g729}, AudioCodecEntry{e_codec_pcmu, 20, e_pt_pcmu},
          AudioCodecEntry{e_codec_pcma, 20, e_pt_pcma}}) {
        // Offering a codec the engine cannot run would let the peer choose silence.
        if (manager.codecs().IndexOf(c.mask) >= 0) {
            des.audioCodecs.push_back(c);
        }
    }
    // Addresses are kept in host order here and go through htonl for the description, which holds
    // them in network order.
    const uint32_t localIp = setup.GetLocalIp(true);
    const uint32_t mappedIp = setup.MappedIp();
    const uint16_t mappedPort = setup.MappedAudioPort();
    // The STUN mapping is used only when enabled and when both the mapped address and port are
    // non-zero; otherwise the local IP and the configured port are offered.
    if (settings.StunOption && mappedIp != 0 && mappedPort != 0) {
        des.address = htonl(mappedIp);
        des.port = mappedPort;
    } else {
        des.address = htonl(localIp);
        des.port = settings.AudioPort;
    }
    manager.SetLocalMediaDes(des);
    manager.EnsureTelephoneEvent();

    // Public and local values are both handed over whether STUN succeeded or not, so the public
    // ones may be 0.
    SdpLocalAddresses addresses;
    addresses.publicAddress = mappedIp;
    addresses.publicAudioPort = mappedPort;
    addresses.localAddress = localIp;
    addresses.localAudioPort = settings.AudioPort;
    addresses.localVideoPort = settings.VideoPort;
    CSdp::SetLocalAddresses(addresses);
}

// Returns whether the STUN step succeeded; on success the template is rebuilt with the mapped
// address.
bool InitialAudioPort(MediaManager& manager, LocalSetup& setup) {
    if (setup.InitialAudioPortStun()) {
        SetLocalAudioMediaDes(manager, setup);
        return true;
    }
    TalkLog() << LogErrorPrefix << "Initial Audio Port Failed.";
    // On failure the template is built from local settings only while the basic audio template has
    // no port yet, so one set up earlier is kept.
    if (!manager.BasicAudioTemplate().port) {
        SetLocalAudioMediaDes(manager, setup);
    }
    return false;
}

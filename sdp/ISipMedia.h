// What the user agent needs from the media side: our SDP, and a place to apply the peer's SDP.
// The media manager sits behind it in the program (its adapter turns SDP into media
// descriptions); tests and the command-line driver use CBasicSdpMedia.
//
// Locking: the user agent calls LocalSdp with its state lock held, so LocalSdp answers from
// data the media side published beforehand and never waits for it. ApplyRemoteSdp and
// LocalSdpUsed are called only after the user agent released that lock: they may take the
// media side's own lock and wait for it.
#pragma once

#include <string>

class ISipMedia {
public:
    enum Direction { e_inactive = 0, e_sendonly = 1, e_recvonly = 2, e_sendrecv = 3 };

    virtual ~ISipMedia() = default;
    // The SDP body describing our streams, the audio stream with the given direction (sendonly
    // puts the peer on hold). Empty when there is nothing to offer.
    virtual std::string LocalSdp(int audioDirection) = 0;
    // Applies a peer's SDP body: 0 accepted, -1 refused (the user agent then answers 488).
    // isAnswer: the body answers our offer (responses, ACK); offerer: we made the offer.
    virtual int ApplyRemoteSdp(const std::string& body, bool isAnswer, bool offerer) = 0;
    // A body from LocalSdp went out: the media side may now do what offering it implies.
    virtual void LocalSdpUsed() {}
};

// The control stream.
#include "media/CControlStream.h"

// Only the template's kind and port are set; every other field keeps its default.
CControlStream::CControlStream() : CMediaStream(e_stream_control) {
    template_.kind = e_media_control;
    template_.port = 5060;
}

// Mirrors the peer's description on both sides without checking its kind; always true.
bool CControlStream::SetRemoteMediaDes(const CMediaDes& remote) {
    local_ = remote;
    remote_ = remote;
    negotiated_ = true;
    return true;
}

// The application stream.
#include "media/CAppStream.h"

// Takes the peer's description as both sides', of any kind; always returns true.
bool CAppStream::SetRemoteMediaDes(const CMediaDes& remote) {
    local_ = remote;
    remote_ = remote;
    negotiated_ = true;
    return true;
}

// The placeholder stream.
#include "media/CTempStream.h"

bool CTempStream::SetRemoteMediaDes(const CMediaDes& remote) {
    local_ = remote;
    remote_ = remote;
    // Port 0 in SDP rejects the stream, so the answer declines this media.
    local_.port = 0;
    remote_.port = 0;
    negotiated_ = true;
    return true;
}

// The base of every media stream.
#include "media/CMediaStream.h"

void CMediaStream::Reset() {
    receiving_ = false;
    sending_ = false;
    changed_ = false;
    answer_ = true;
    negotiated_ = false;
    local_.Reset();
    remote_.Reset();
}

int CMediaStream::StartBoth() {
    auto pinhole = PrepareStart();
    (void)pinhole;  // the manager opens pinholes on its worker; a direct start skips it
    return FinishStart();
}

int CMediaStream::StopAll() {
    if (sending_) {
        StopTX();
    }
    if (receiving_) {
        StopRX();
    }
    Reset();
    return 0;
}

void CMediaStream::SetLocalMediaDes(const CMediaDes& des) {
    template_ = des;
    hasTemplate_ = true;
}

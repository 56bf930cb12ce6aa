// A placeholder stream for a description that gets no media (no free stream of its kind).
#pragma once

#include "media/CMediaStream.h"

class CTempStream : public CMediaStream {
public:
    CTempStream() : CMediaStream(e_stream_temp) {}
    // Copies the description into the local and remote descriptions, both with port 0.
    bool SetRemoteMediaDes(const CMediaDes& remote) override;
};

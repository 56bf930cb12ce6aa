// An application ("m=application") stream: negotiated, never started.
#pragma once

#include "media/CMediaStream.h"

class CAppStream : public CMediaStream {
public:
    CAppStream() : CMediaStream(e_stream_app) {}
    bool SetRemoteMediaDes(const CMediaDes& remote) override;
};

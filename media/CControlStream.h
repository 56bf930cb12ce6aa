// A control ("m=control") stream on port 5060: negotiated, never started.
#pragma once

#include "media/CMediaStream.h"

class CControlStream : public CMediaStream {
public:
    CControlStream();
    bool SetRemoteMediaDes(const CMediaDes& remote) override;
};

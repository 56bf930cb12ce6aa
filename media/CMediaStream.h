// The base of every media stream: its template (what this side offers), the negotiated local
// and remote descriptions, and whether the send and receive sides run. All members are used
// under g_mediaLock only.
#pragma once

#include <optional>

#include "media/NatPinhole.h"
#include "sdp/CMediaDes.h"

enum StreamKind {
    e_stream_audio = 1,
    e_stream_video = 2,
    e_stream_app = 3,
    e_stream_control = 4,
    e_stream_temp = 5
};

// The pinhole a stream wants opened before its media starts.
struct PinholeRequest {
    PinholeEndpoint local;
    PinholeEndpoint remote;
};

class CMediaStream {
public:
    explicit CMediaStream(int kind) : kind_(kind) {}
    virtual ~CMediaStream() = default;
    CMediaStream(const CMediaStream&) = delete;
    CMediaStream& operator=(const CMediaStream&) = delete;

    // Clears receiving, sending and changed; the answer flag becomes true.
    virtual void Reset();
    // Stops both sides and says which pinhole to open before FinishStart (none: start at once).
    virtual std::optional<PinholeRequest> PrepareStart() { return std::nullopt; }
    // The rest of StartBoth, after the pinhole.
    virtual int FinishStart() { return -1; }
    // StartBoth as one step (pinhole included), for callers off the UI thread.
    int StartBoth();
    virtual int StartTX() { return -1; }
    virtual int StartRX() { return -1; }
    virtual int StopAll();
    virtual int StopTX() { return -1; }
    virtual int StopRX() { return -1; }
    virtual void SetId(int id) { id_ = id; }
    // Applies a remote description; false only when it is of another kind.
    virtual bool SetRemoteMediaDes(const CMediaDes& remote) = 0;

    int kind() const { return kind_; }
    int id() const { return id_; }
    bool receiving() const { return receiving_; }
    bool sending() const { return sending_; }
    bool changed() const { return changed_; }
    void set_changed(bool changed) { changed_ = changed; }
    bool hasTemplate() const { return hasTemplate_; }
    bool isBasic() const { return isBasic_; }
    void set_basic(bool basic) { isBasic_ = basic; }
    bool answer() const { return answer_; }
    void set_answer(bool answer) { answer_ = answer; }
    bool negotiated() const { return negotiated_; }

    const CMediaDes& templateDes() const { return template_; }
    const CMediaDes& localDes() const { return local_; }
    const CMediaDes& remoteDes() const { return remote_; }
    // Copies the description into the template.
    void SetLocalMediaDes(const CMediaDes& des);
    // The local description, or the template while nothing was negotiated.
    const CMediaDes& OfferDes() const { return negotiated_ ? local_ : template_; }

protected:
    int kind_;
    int id_ = -1;
    bool receiving_ = false;
    bool sending_ = false;
    bool changed_ = false;
    bool hasTemplate_ = false;
    bool isBasic_ = false;
    bool answer_ = true;
    bool negotiated_ = false;
    CMediaDes template_;
    CMediaDes local_;
    CMediaDes remote_;
};

// Video format negotiation.
#include "media/CVideoStream.h"

#include "app/Log.h"
#include "media/DirectionNegotiation.h"

// Both graphs get a pointer back to this stream; SetId(1) runs after they exist, so the receive
// graph has stream id 1 before any other call.
CVideoStream::CVideoStream()
    : CMediaStream(e_stream_video),
      render_(std::make_unique<CVideoRender>(this)),
      receiver_(std::make_unique<CVideoReceiver>(this)) {
    SetId(1);
}

// The graphs go first: their streaming threads stop before the stream they read is gone.
CVideoStream::~CVideoStream() {
    render_.reset();
    receiver_.reset();
}

// Keeps the receive graph's stream id equal to the base id.
void CVideoStream::SetId(int id) {
    CMediaStream::SetId(id);
    receiver_->SetStreamId(id);
}

void CVideoStream::SetVideoWindows(uintptr_t captureWindow, uintptr_t renderWindow) {
    captureWindow_ = captureWindow;
    renderWindow_ = renderWindow;
    render_->SetRenderWindow(captureWindow);
    receiver_->SetRenderWindow(renderWindow);
}

void CVideoStream::SetCaptureDevice(std::optional<VideoCaptureDevice> device) {
    render_->SetCaptureDevice(std::move(device));
}

void CVideoStream::SetDefaultFormat(const VideoCodecEntry& format) {
    template_.kind = e_media_video;
    template_.videoFormats = {format};
}

void CVideoStream::SetConferenceMode(bool on) {
    render_->SetConferenceMode(on);
    receiver_->SetConferenceMode(on);
}

// Both outputs are zeroed first, so with no source set the caller gets address 0 and port 0.
void CVideoStream::GetVideoAddress(uint32_t& addressNetworkOrder, uint16_t& port) const {
    addressNetworkOrder = 0;
    port = 0;
    if (videoAddress_) {
        videoAddress_(addressNetworkOrder, port);
    }
}

// One reporter serves both graphs.
void CVideoStream::SetErrorReporter(const VideoErrorReporter& reporter) {
    render_->SetErrorReporter(reporter);
    receiver_->SetErrorReporter(reporter);
}

int CVideoStream::StartPreview() {
    return static_cast<int>(render_->StartPreview());
}

int CVideoStream::StopPreview() {
    return static_cast<int>(render_->StopPreview());
}

// changed_ is set even when nothing ran, so callers see the refusal as a change to act on.
void CVideoStream::Fail(const CMediaDes& remote, const char* message) {
    if (message) {
        LogError("SetRemoteMediaDes()", message);
    }
    // Both descriptions become the remote one; the local side keeps its own address.
    local_ = remote;
    remote_ = remote;
    local_.address = template_.address;
    local_.refused = true;
    local_.port = 0;
    changed_ = true;
    negotiated_ = true;
}

// Refusals go through Fail and still return true; only a description of another kind returns
// false.
bool CVideoStream::SetRemoteMediaDes(const CMediaDes& remoteIn) {
    if (remoteIn.kind != e_media_video) {
        return false;
    }
    // Works on copies: the template stays as it is, and NegotiateDirection may rewrite
    // r.direction, which is what remote_ later stores.
    CMediaDes t = template_;
    CMediaDes r = remoteIn;
    if (r.port == 0) {
        Fail(r, "Remote video port(0). Stream rejected!");  // no substitute port
        return true;
    }
    // Unlike audio, address 0 is refused here whatever the peer's direction.
    if (r.videoFormats.empty() || r.address == 0) {
        Fail(r, "Remote video invalid!");
        return true;
    }
    const std::optional<int> localDir = NegotiateDirection(t.direction, r.direction);
    if (!localDir) {
        Fail(r, "Remote video suppport mode unmatch!");
        return true;
    }
    t.direction = *localDir;
    std::optional<VideoCodecEntry> choice;
    // The peer's order decides: its first format whose codec and picture size both match one of
    // ours wins. Example: the peer lists A at a large size, then B at a small one, and we have
    // only B small; the second entry is chosen.
    for (const auto& f : r.videoFormats) {
        for (const auto& mine : t.videoFormats) {
            if (mine.codec == f.codec && mine.pictureSize == f.pictureSize) {
                choice = f;
                break;
            }
        }
        // The inner break leaves only the template loop; this one ends the search.
        if (choice) {
            break;
        }
    }
    // No common format: refused without a log message.
    if (!choice) {
        Fail(r, nullptr);
        return true;
    }
    // True on first negotiation, on a new direction, address, port or format, or when the last
    // answer refused (local port 0). A repeated identical offer leaves changed_ as it was.
    const bool changed = !negotiated_ || local_.videoFormats.empty() || local_.direction != t.direction ||
                         remote_.address != r.address || remote_.port != r.port || local_.port == 0 ||
                         !(local_.videoFormats.front() == *choice);
    if (changed) {
        // remote_ takes the whole description, cut down to the chosen format; local_ becomes the
        // template with the negotiated direction and that same single format.
        remote_ = r;
        remote_.videoFormats = {*choice};
        t.videoFormats = {*choice};
        local_ = t;
        changed_ = true;
    }
    negotiated_ = true;
    return true;
}

// Video never asks for a pinhole; both graphs are stopped so that FinishStart starts them afresh.
std::optional<PinholeRequest> CVideoStream::PrepareStart() {
    if (receiving_) {
        StopRX();
    }
    if (sending_) {
        StopTX();
    }
    return std::nullopt;
}

// Each side starts only when its description sends with a format, an address and a port: the
// peer's for receiving, ours for sending. The start results are not passed on; this always returns
// 0.
int CVideoStream::FinishStart() {
    if (remote_.direction == e_dir_inactive) {
        return 0;
    }
    const auto sends = [](const CMediaDes& d) {
        return !d.videoFormats.empty() && (d.direction == e_dir_sendonly || d.direction == e_dir_sendrecv) &&
               d.address != 0 && d.port != 0;
    };
    // The receive graph binds its port when it starts, so the send side may follow at once.
    if (sends(remote_)) {
        StartRX();
    }
    if (sends(local_)) {
        StartTX();
    }
    return 0;
}

int CVideoStream::StartTX() {
    // A negative result counts as failure and is returned as it is, leaving sending_ false.
    const long hr = render_->StartGraph(false);
    if (hr < 0) {
        return static_cast<int>(hr);
    }
    sending_ = true;
    LogInfo("StartTX()", "-----> OPEN Video TX");
    return 0;
}

int CVideoStream::StartRX() {
    const long hr = receiver_->StartGraph();
    if (hr < 0) {
        return static_cast<int>(hr);
    }
    receiving_ = true;
    LogInfo("StartRX()", "-----> OPEN Video RX");
    return 0;
}

int CVideoStream::StopTX() {
    // sending_ is cleared whatever StopGraph does.
    render_->StopGraph();
    sending_ = false;
    LogInfo("StopTX()", "-----> CLOSE Video TX");
    return 0;
}

int CVideoStream::StopRX() {
    receiver_->StopGraph();
    receiving_ = false;
    LogInfo("StopRX()", "-----> CLOSE Video RX");
    return 0;
}

// PulseAudio mixer: devices, volumes and mutes kept current by the server's events.
#include "platform/mixer/PulseMixerBackend.h"

#include <algorithm>

namespace mixer {

namespace {

// Converts a server volume to 0..kVolumeMax with rounding; PA_VOLUME_NORM (0x10000) is 100 %,
// anything louder reads as kVolumeMax, and half volume 32768 gives (32768 × 65535 + 32768) / 65536
// = 32768. The 64-bit product keeps the multiplication from overflowing.
std::uint32_t FromPa(pa_volume_t v) {
    const std::uint64_t clamped = std::min<std::uint64_t>(v, PA_VOLUME_NORM);
    return static_cast<std::uint32_t>((clamped * kVolumeMax + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM);
}

// The inverse scale: kVolumeMax maps to (65535 × 65536 + 32767) / 65535 = 65536, exactly
// PA_VOLUME_NORM, so a full control never boosts past 100 %; larger inputs are clamped first.
pa_volume_t ToPa(std::uint32_t v) {
    const std::uint64_t clamped = std::min<std::uint32_t>(v, kVolumeMax);
    return static_cast<pa_volume_t>((clamped * PA_VOLUME_NORM + kVolumeMax / 2) / kVolumeMax);
}

// Every left-side position of the channel map, front, rear, side and top; IsRight mirrors it for
// the right side.
bool IsLeft(pa_channel_position_t p) {
    return p == PA_CHANNEL_POSITION_FRONT_LEFT || p == PA_CHANNEL_POSITION_REAR_LEFT ||
           p == PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER || p == PA_CHANNEL_POSITION_SIDE_LEFT ||
           p == PA_CHANNEL_POSITION_TOP_FRONT_LEFT || p == PA_CHANNEL_POSITION_TOP_REAR_LEFT;
}

bool IsRight(pa_channel_position_t p) {
    return p == PA_CHANNEL_POSITION_FRONT_RIGHT || p == PA_CHANNEL_POSITION_REAR_RIGHT ||
           p == PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER || p == PA_CHANNEL_POSITION_SIDE_RIGHT ||
           p == PA_CHANNEL_POSITION_TOP_FRONT_RIGHT || p == PA_CHANNEL_POSITION_TOP_REAR_RIGHT;
}

// A device counts as having sides only when at least one channel sits on each; a mono or
// centre-only map fails.
bool HasLeftAndRight(const pa_channel_map& map) {
    bool left = false;
    bool right = false;
    for (unsigned i = 0; i < map.channels; ++i) {
        left = left || IsLeft(map.map[i]);
        right = right || IsRight(map.map[i]);
    }
    return left && right;
}

// A device as the mixer sees it: left and right (the loudest channel of each side), or one
// channel when the device has no sides.
std::vector<std::uint32_t> LineValues(const pa_channel_map& map, const pa_cvolume& volume) {
    // No channels yields no values, so Devices reports such a device with 0 channels.
    if (volume.channels == 0) {
        return {};
    }
    // A map whose count differs from the volume's, or one lacking a side, collapses to a single
    // value, the loudest channel's.
    if (volume.channels < 2 || map.channels != volume.channels || !HasLeftAndRight(map)) {
        return {FromPa(pa_cvolume_max(&volume))};
    }
    // Starting from muted, each side keeps its loudest channel and centre or bass channels are
    // ignored, so FL 30 %, FR 50 %, FC 90 % reads as left 30 %, right 50 %.
    pa_volume_t left = PA_VOLUME_MUTED;
    pa_volume_t right = PA_VOLUME_MUTED;
    for (unsigned i = 0; i < volume.channels; ++i) {
        if (IsLeft(map.map[i])) {
            left = std::max(left, volume.values[i]);
        } else if (IsRight(map.map[i])) {
            right = std::max(right, volume.values[i]);
        }
    }
    return {FromPa(left), FromPa(right)};
}

// Left values go to the left channels, right values to the right ones, and channels of neither
// side (centre, bass) follow the louder side.
pa_cvolume DeviceVolume(const pa_channel_map& map, const pa_cvolume& current,
                        const std::vector<std::uint32_t>& values) {
    // Copying current keeps the device's own channel count; values must hold at least one entry,
    // which WriteVolume checks before calling.
    pa_cvolume out = current;
    const std::uint32_t left = values[0];
    // A single value serves as both sides.
    const std::uint32_t right = values.size() >= 2 ? values[1] : values[0];
    const std::uint32_t louder = std::max(left, right);
    for (unsigned i = 0; i < out.channels; ++i) {
        std::uint32_t v = louder;
        // Sides are assigned only for a two-value request on a map matching the volume; otherwise
        // every channel gets the louder value. Writing {20000, 40000} to FL, FR, FC, LFE gives
        // 20000, 40000, 40000, 40000 before scaling.
        if (values.size() >= 2 && map.channels == out.channels) {
            if (IsLeft(map.map[i])) {
                v = left;
            } else if (IsRight(map.map[i])) {
                v = right;
            }
        }
        out.values[i] = ToPa(v);
    }
    return out;
}

}  // namespace

// A failed Start, a timeout included, leaves a backend marked failed with empty lists rather than
// null, so Devices returns nothing and Connected stays false; a READY arriving later cannot clear
// failed_.
std::shared_ptr<PulseMixerBackend> PulseMixerBackend::Connect(std::chrono::milliseconds timeout) {
    std::shared_ptr<PulseMixerBackend> backend(new PulseMixerBackend());
    if (!backend->Start(timeout)) {
        std::lock_guard<std::mutex> guard(backend->lock_);
        backend->failed_ = true;
        backend->sinks_.clear();
        backend->sources_.clear();
    }
    return backend;
}

// Each early return leaves whatever was created for the destructor to release. The context
// connects before the loop thread starts, so no loop lock is needed yet.
bool PulseMixerBackend::Start(std::chrono::milliseconds timeout) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        return false;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "quillo-mixer");
    if (context_ == nullptr) {
        return false;
    }
    pa_context_set_state_callback(context_, &PulseMixerBackend::OnState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        return false;
    }
    // From here the destructor must stop the loop thread.
    started_ = true;
    std::unique_lock<std::mutex> guard(lock_);
    // Waits until the context failed, or it is ready and all three initial listings (server info,
    // sinks, sources) have finished; running out of time returns false.
    return changed_.wait_for(guard, timeout, [this] { return failed_ || (ready_ && listsPending_ == 0); }) &&
           !failed_;
}

PulseMixerBackend::~PulseMixerBackend() {
    {
        // Listeners are dropped first so events raised during teardown reach no one.
        std::lock_guard<std::mutex> guard(listenersLock_);
        listeners_.clear();
    }
    if (loop_ != nullptr && context_ != nullptr) {
        // Clearing the callbacks under the loop lock keeps OnState and OnEvent from running on
        // this object while it is being destroyed.
        pa_threaded_mainloop_lock(loop_);
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_threaded_mainloop_unlock(loop_);
    }
    if (started_) {
        // Stopping waits for the loop thread to end, which has to happen before the context and
        // loop are freed below.
        pa_threaded_mainloop_stop(loop_);
    }
    if (context_ != nullptr) {
        pa_context_unref(context_);
    }
    if (loop_ != nullptr) {
        pa_threaded_mainloop_free(loop_);
    }
}

bool PulseMixerBackend::Connected() const {
    std::lock_guard<std::mutex> guard(lock_);
    // False before the first READY and for good after a failure or termination.
    return ready_ && !failed_;
}

// ------------------------------------------------------------------ main loop thread

void PulseMixerBackend::OnState(pa_context* context, void* data) {
    auto* self = static_cast<PulseMixerBackend*>(data);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            // Sink, source and server events are subscribed; OnEvent turns each into a refetch.
            pa_context_set_subscribe_callback(context, &PulseMixerBackend::OnEvent, self);
            pa_operation_unref(pa_context_subscribe(
                context,
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                    PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr));
            // The lists are counted as pending before the backend reads as ready, so Start never
            // sees "ready, nothing pending" before they have arrived.
            self->RequestAll();
            {
                std::lock_guard<std::mutex> guard(self->lock_);
                self->ready_ = true;
            }
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            std::lock_guard<std::mutex> guard(self->lock_);
            // A dead server empties the lists so callers see no devices, and the notify wakes
            // Start so it does not wait out its timeout.
            self->failed_ = true;
            self->sinks_.clear();
            self->sources_.clear();
            self->changed_.notify_all();
            break;
        }
        default:
            break;
    }
}

void PulseMixerBackend::Request(pa_operation* op) {
    // A null operation means the request was never sent and its callback will never take back the
    // pending count, so it is taken back here.
    if (op == nullptr) {
        std::lock_guard<std::mutex> guard(lock_);
        --listsPending_;
        changed_.notify_all();
        return;
    }
    pa_operation_unref(op);
}

void PulseMixerBackend::RequestAll() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // All three are counted before any is sent, so the count cannot reach 0 between requests;
        // OnServer and the two FinishList calls each take one back.
        listsPending_ += 3;
    }
    Request(pa_context_get_server_info(context_, &PulseMixerBackend::OnServer, this));
    Request(pa_context_get_sink_info_list(context_, &PulseMixerBackend::OnSinkList, this));
    Request(pa_context_get_source_info_list(context_, &PulseMixerBackend::OnSourceList, this));
}

void PulseMixerBackend::OnEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                                void* data) {
    auto* self = static_cast<PulseMixerBackend*>(data);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto what = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // Only a CHANGE to a single sink or source is fetched alone; new or removed devices and any
    // server event rebuild both lists, which also refreshes the default indices.
    if (what != PA_SUBSCRIPTION_EVENT_CHANGE || facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        // Devices came or went, or the defaults changed: the lists (and their order) are read again.
        self->RequestAll();
        return;
    }
    // Runs on the loop thread with its lock held, so the context is called directly. If the fetch
    // cannot be issued, this event is dropped.
    if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
        if (pa_operation* op =
                pa_context_get_sink_info_by_index(context, index, &PulseMixerBackend::OnSinkUpdate, self)) {
            pa_operation_unref(op);
        }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
        if (pa_operation* op = pa_context_get_source_info_by_index(
                context, index, &PulseMixerBackend::OnSourceUpdate, self)) {
            pa_operation_unref(op);
        }
    }
}

void PulseMixerBackend::OnServer(pa_context*, const pa_server_info* info, void* data) {
    auto* self = static_cast<PulseMixerBackend*>(data);
    std::lock_guard<std::mutex> guard(self->lock_);
    // A failed query keeps the previous defaults but still ends its pending count.
    if (info != nullptr) {
        self->defaultSink_ = info->default_sink_name ? info->default_sink_name : "";
        self->defaultSource_ = info->default_source_name ? info->default_source_name : "";
    }
    --self->listsPending_;
    self->changed_.notify_all();
}

template <typename Info>
PulseMixerBackend::Device PulseMixerBackend::MakeDevice(const Info& info) {
    // A null name or description becomes an empty string; the server index is kept so Update can
    // match later single-device fetches.
    return {info.index,
            info.name ? info.name : "",
            info.description ? info.description : "",
            info.channel_map,
            info.volume,
            info.mute != 0};
}

void PulseMixerBackend::OnSinkList(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* self = static_cast<PulseMixerBackend*>(data);
    // eol 0 delivers one device; a positive eol ends a complete listing and a negative one a
    // failed listing, both handed to FinishList.
    if (eol == 0 && info != nullptr) {
        self->sinkScratch_.push_back(MakeDevice(*info));
        return;
    }
    self->FinishList(self->sinkScratch_, self->sinks_, eol > 0);
}

void PulseMixerBackend::OnSourceList(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* self = static_cast<PulseMixerBackend*>(data);
    if (eol == 0 && info != nullptr) {
        self->sourceScratch_.push_back(MakeDevice(*info));
        return;
    }
    self->FinishList(self->sourceScratch_, self->sources_, eol > 0);
}

// The end of a listing: a complete one replaces the devices, a failed one leaves them; either way
// the listing no longer counts as pending.
void PulseMixerBackend::FinishList(std::vector<Device>& scratch, std::vector<Device>& devices,
                                   bool complete) {
    std::vector<Device> fresh;
    // Swapping empties the scratch so the next listing starts fresh, whether this one succeeded or
    // not.
    fresh.swap(scratch);
    std::lock_guard<std::mutex> guard(lock_);
    if (complete) {
        devices = std::move(fresh);
    }
    --listsPending_;
    changed_.notify_all();
}

void PulseMixerBackend::OnSinkUpdate(pa_context*, const pa_sink_info* info, int eol, void* data) {
    if (eol == 0 && info != nullptr) {
        static_cast<PulseMixerBackend*>(data)->Update(DeviceKind::Playback, MakeDevice(*info));
    }
}

void PulseMixerBackend::OnSourceUpdate(pa_context*, const pa_source_info* info, int eol, void* data) {
    if (eol == 0 && info != nullptr) {
        static_cast<PulseMixerBackend*>(data)->Update(DeviceKind::Record, MakeDevice(*info));
    }
}

void PulseMixerBackend::Update(DeviceKind kind, Device device) {
    // The name is copied before device is moved into the list, since Notify needs it afterwards.
    const std::string name = device.name;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (Device& d : List(kind)) {
            // Matched by server index; a device not yet in the list is not added, but listeners
            // are still told.
            if (d.index == device.index) {
                d = std::move(device);
                break;
            }
        }
    }
    // Notifying after lock_ is released lets a listener call ReadVolume or ReadMute without
    // deadlocking on the non-recursive lock_.
    Notify(kind, name);
}

void PulseMixerBackend::Notify(DeviceKind kind, const std::string& name) {
    // Holding listenersLock_ during the calls is what makes RemoveListener wait for a running
    // call; a listener that adds or removes listeners would deadlock here.
    std::lock_guard<std::mutex> guard(listenersLock_);
    for (auto& [token, listener] : listeners_) {
        listener(kind, name);
    }
}

// ------------------------------------------------------------------ any thread

const PulseMixerBackend::Device* PulseMixerBackend::Find(DeviceKind kind, const std::string& name) const {
    // Callers hold lock_; the returned pointer stays valid only until they release it.
    const std::vector<Device>& list = kind == DeviceKind::Playback ? sinks_ : sources_;
    for (const Device& d : list) {
        if (d.name == name) {
            return &d;
        }
    }
    return nullptr;
}

std::vector<MixerDevice> PulseMixerBackend::Devices(DeviceKind kind) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<MixerDevice> out;
    for (const Device& d : List(kind)) {
        // channels comes out as 2 for a device with both sides, 1 for other devices and 0 for one
        // without volume channels.
        out.push_back({d.name, d.description, static_cast<int>(LineValues(d.map, d.volume).size())});
    }
    return out;
}

int PulseMixerBackend::DefaultDevice(DeviceKind kind) {
    std::lock_guard<std::mutex> guard(lock_);
    // -1 when the default name is empty or names a device not in the current list.
    const std::string& name = kind == DeviceKind::Playback ? defaultSink_ : defaultSource_;
    const std::vector<Device>& list = List(kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<std::vector<std::uint32_t>> PulseMixerBackend::ReadVolume(DeviceKind kind,
                                                                        const std::string& device) {
    std::lock_guard<std::mutex> guard(lock_);
    const Device* d = Find(kind, device);
    if (d == nullptr || d->volume.channels == 0) {
        return std::nullopt;
    }
    return LineValues(d->map, d->volume);
}

bool PulseMixerBackend::WriteVolume(DeviceKind kind, const std::string& device,
                                    const std::vector<std::uint32_t>& values) {
    if (values.empty()) {
        return false;
    }
    pa_cvolume volume{};
    {
        std::lock_guard<std::mutex> guard(lock_);
        const Device* d = Find(kind, device);
        if (failed_ || d == nullptr || d->volume.channels == 0) {
            return false;
        }
        volume = DeviceVolume(d->map, d->volume, values);
    }
    // lock_ is released before SendAndKeep takes the loop lock: loop callbacks take lock_ while
    // the loop lock is held, so the opposite order could deadlock.
    return SendAndKeep(
        kind, device,
        [&](pa_context* c) {
            return kind == DeviceKind::Playback
                       ? pa_context_set_sink_volume_by_name(c, device.c_str(), &volume, nullptr, nullptr)
                       : pa_context_set_source_volume_by_name(c, device.c_str(), &volume, nullptr, nullptr);
        },
        [&](Device& d) { d.volume = volume; });
}

std::optional<bool> PulseMixerBackend::ReadMute(DeviceKind kind, const std::string& device) {
    std::lock_guard<std::mutex> guard(lock_);
    const Device* d = Find(kind, device);
    if (d == nullptr) {
        return std::nullopt;
    }
    return d->muted;
}

bool PulseMixerBackend::WriteMute(DeviceKind kind, const std::string& device, bool muted) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (failed_ || Find(kind, device) == nullptr) {
            return false;
        }
    }
    const int flag = muted ? 1 : 0;
    return SendAndKeep(
        kind, device,
        [&](pa_context* c) {
            return kind == DeviceKind::Playback
                       ? pa_context_set_sink_mute_by_name(c, device.c_str(), flag, nullptr, nullptr)
                       : pa_context_set_source_mute_by_name(c, device.c_str(), flag, nullptr, nullptr);
        },
        [&](Device& d) { d.muted = muted; });
}

// Sends a change to the server and, once it is on its way, applies it to our copy at once, so a
// read right after the write sees it; the server's event confirms it (or corrects it) shortly after.
template <typename Send, typename Keep>
bool PulseMixerBackend::SendAndKeep(DeviceKind kind, const std::string& device, Send send, Keep keep) {
    // The operation is only issued, not awaited, so true means sent, not applied by the server.
    pa_threaded_mainloop_lock(loop_);
    pa_operation* op = send(context_);
    pa_threaded_mainloop_unlock(loop_);
    if (op == nullptr) {
        return false;
    }
    pa_operation_unref(op);
    std::lock_guard<std::mutex> guard(lock_);
    // Every listed device of that name is updated; one removed meanwhile simply leaves nothing to
    // change.
    for (Device& d : List(kind)) {
        if (d.name == device) {
            keep(d);
        }
    }
    return true;
}

int PulseMixerBackend::AddListener(Listener listener) {
    std::lock_guard<std::mutex> guard(listenersLock_);
    // Tokens start at 1 and only increase, so none is reused within one backend.
    const int token = nextToken_++;
    listeners_[token] = std::move(listener);
    return token;
}

void PulseMixerBackend::RemoveListener(int token) {
    std::lock_guard<std::mutex> guard(listenersLock_);
    // An unknown or already removed token is ignored.
    listeners_.erase(token);
}

std::shared_ptr<MixerBackend> SharedMixerBackend() {
    static std::mutex lock;
    static std::shared_ptr<PulseMixerBackend> shared;
    std::lock_guard<std::mutex> guard(lock);
    // A backend whose connect failed or whose server went away is replaced, so each call after a
    // failure retries, waiting up to the 2000 ms connect timeout while holding the static lock.
    if (!shared || !shared->Connected()) {
        shared.reset();  // the old connection's thread ends before a new one starts
        shared = PulseMixerBackend::Connect();
    }
    return shared;
}

}  // namespace mixer

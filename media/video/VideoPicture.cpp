// Picture windows and their handles.
#include "media/video/VideoPicture.h"

#include <map>

namespace {

// Never destroyed: a picture that outlives main() (held by a static, say) still finds it.
std::mutex& RegistryLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<uintptr_t, std::weak_ptr<VideoPicture>>& Registry() {
    static auto* registry = new std::map<uintptr_t, std::weak_ptr<VideoPicture>>;
    return *registry;
}

}  // namespace

std::shared_ptr<VideoPicture> VideoPicture::Create() {
    std::shared_ptr<VideoPicture> picture(new VideoPicture());
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry()[picture->Handle()] = picture;
    return picture;
}

std::shared_ptr<VideoPicture> VideoPicture::FromHandle(uintptr_t handle) {
    if (handle == 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto it = Registry().find(handle);
    return it == Registry().end() ? nullptr : it->second.lock();
}

VideoPicture::~VideoPicture() {
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto it = Registry().find(Handle());
    // A new picture may already reuse the address: only our own, expired entry goes.
    if (it != Registry().end() && it->second.expired()) {
        Registry().erase(it);
    }
}

void VideoPicture::Present(VideoFrame frame) {
    std::lock_guard<std::mutex> hold(lock_);
    latest_ = std::move(frame);
    ++count_;
    if (listener_) {
        listener_();
    }
}

std::optional<VideoFrame> VideoPicture::Latest() const {
    std::lock_guard<std::mutex> hold(lock_);
    return latest_;
}

uint64_t VideoPicture::FrameCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

void VideoPicture::SetListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> hold(lock_);
    listener_ = std::move(listener);
}

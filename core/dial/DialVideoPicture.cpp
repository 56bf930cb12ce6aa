// A video window's picture: frames from the streaming threads, repaints on the UI thread.
#include "core/dial/DialVideoPicture.h"

#include <atomic>

#include "media/video/VideoPicture.h"

struct DialVideoPicture::Repaint {
    std::function<bool(std::function<void()>)> post;
    std::function<void()> run;  // UI thread only; cleared when the picture goes
    std::atomic<bool> waiting{false};
};

DialVideoPicture::DialVideoPicture(std::function<bool(std::function<void()>)> post,
                                   std::function<void()> repaint)
    : picture_(VideoPicture::Create()), repaint_(std::make_shared<Repaint>()) {
    repaint_->post = std::move(post);
    repaint_->run = std::move(repaint);
    // Runs on a streaming thread with the picture's lock held: it only posts.
    picture_->SetListener([weak = std::weak_ptr<Repaint>(repaint_)] {
        const auto r = weak.lock();
        if (!r || !r->post || r->waiting.exchange(true)) {
            return;
        }
        if (!r->post([weak] {
                if (const auto ui = weak.lock()) {
                    ui->waiting.store(false);
                    if (ui->run) {
                        ui->run();
                    }
                }
            })) {
            r->waiting.store(false);
        }
    });
}

DialVideoPicture::~DialVideoPicture() {
    picture_->SetListener({});
    repaint_->run = nullptr;
}

uintptr_t DialVideoPicture::Handle() const {
    return picture_->Handle();
}

std::optional<VideoFrame> DialVideoPicture::Latest() const {
    return picture_->Latest();
}

uint64_t DialVideoPicture::FrameCount() const {
    return picture_->FrameCount();
}

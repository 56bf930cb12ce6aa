/*
 * Animates the faces of a text box. Each face file has one Animation, keyed by its path, holding
 * the shared frames, the frame shown, a timer, the loops left, and a face: URL naming the document
 * resource that its copies in the text display. Prepare creates the animation and gives the
 * document the current picture; each timer tick replaces that resource with the next frame and
 * repaints the viewport. A zero-delay recount after content changes starts or stops each timer by
 * whether its face is still in the text, and no frame advances while the box is not seen on
 * screen.
 */
#include "im/chat/FaceAnimations.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <set>

#include "ui/SeenOnScreen.h"

namespace {
const QString kFaceScheme = QStringLiteral("face");
}  // namespace

FaceAnimations::FaceAnimations(QTextEdit& box) : box_(box) {
    // A single-shot timer with a zero interval turns a burst of contentsChanged signals into one
    // Recount once control returns to the event loop; with no animations prepared there is nothing
    // to recount.
    recount_.setSingleShot(true);
    recount_.setInterval(0);
    QObject::connect(&recount_, &QTimer::timeout, this, [this] { Recount(); });
    QObject::connect(box_.document(), &QTextDocument::contentsChanged, this, [this] {
        if (!animations_.empty() && !recount_.isActive()) {
            recount_.start();
        }
    });
}

FaceAnimations::~FaceAnimations() = default;

QUrl FaceAnimations::FaceUrl(const QString& path) {
    return QUrl(kFaceScheme + QLatin1Char(':') + path);
}

const FaceFrames* FaceAnimations::Prepare(const QString& path) {
    auto it = animations_.find(path);
    if (it == animations_.end()) {
        auto frames = FaceFrameCache::Instance().Frames(path);
        // The frames come from FaceFrameCache; when it has none for the path, no animation is made
        // and the caller gets nullptr.
        if (!frames) {
            return nullptr;
        }
        auto animation = std::make_unique<Animation>();
        animation->url = FaceUrl(path);
        animation->frames = std::move(frames);
        animation->loopsLeft = animation->frames->loopCount;
        animation->timer.setSingleShot(true);
        // The lambda holds a raw pointer because the unique_ptr keeps the Animation at one address
        // while it is in the table, and the timer it connects to is a member of that same
        // Animation.
        Animation* raw = animation.get();
        QObject::connect(&raw->timer, &QTimer::timeout, this, [this, raw] { NextFrame(*raw); });
        it = animations_.emplace(path, std::move(animation)).first;
    }
    Animation& animation = *it->second;
    // Clearing the text drops the document's pictures: give it the one shown now again.
    box_.document()->addResource(QTextDocument::ImageResource, animation.url,
                                 animation.frames->pictures[animation.current]);
    // The recount also runs without any content change, so a newly prepared face gets inText set
    // and its timer started.
    recount_.start();
    return animation.frames.get();
}

QVariant FaceAnimations::CurrentPicture(const QUrl& url) const {
    // Any other scheme, or a face: URL with no animation, gives an empty QVariant.
    if (url.scheme() != kFaceScheme) {
        return {};
    }
    // Compared as names: a folder's name may hold what a URL reads as more than a path ("#").
    for (const auto& [path, animation] : animations_) {
        if (animation->url == url) {
            return animation->frames->pictures[animation->current];
        }
    }
    return {};
}

void FaceAnimations::Resume() {
    for (auto& [path, animation] : animations_) {
        StartIfDue(*animation);
    }
}

void FaceAnimations::Pause() {
    for (auto& [path, animation] : animations_) {
        // Stopping keeps current, so Resume continues from the same frame and waits its full delay
        // again.
        animation->timer.stop();
    }
}

std::size_t FaceAnimations::Running() const {
    std::size_t running = 0;
    for (const auto& [path, animation] : animations_) {
        running += animation->timer.isActive() ? 1 : 0;
    }
    return running;
}

void FaceAnimations::Recount() {
    // Every image name in the document is gathered and then matched against each animation's URL
    // as text.
    std::set<QString> shown;
    const QTextDocument* document = box_.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                shown.insert(format.toImageFormat().name());
            }
        }
    }
    // An animation whose face has left the text stays in the table with its timer stopped, so a
    // later Prepare reuses it.
    for (auto& [path, animation] : animations_) {
        animation->inText = shown.count(animation->url.toString()) != 0;
        if (animation->inText) {
            StartIfDue(*animation);
        } else {
            animation->timer.stop();
        }
    }
}

void FaceAnimations::StartIfDue(Animation& animation) {
    // Static pictures, finished animations and timers already running are left alone, and nothing
    // starts while the box is not seen on screen.
    if (!animation.inText || !animation.frames->Animated() || animation.finished ||
        animation.timer.isActive() || !IsSeenOnScreen(box_)) {
        return;
    }
    animation.timer.start(animation.frames->delaysMs[animation.current]);
}

void FaceAnimations::NextFrame(Animation& animation) {
    // Returning without restarting leaves the timer inactive, so only a later StartIfDue sets it
    // going again.
    if (!IsSeenOnScreen(box_)) {
        return;  // nobody sees it (a minimised window): it waits until the box is painted again
    }
    const FaceFrames& frames = *animation.frames;
    if (animation.current + 1 < frames.pictures.size()) {
        ++animation.current;
    } else {
        // A negative loop count never reaches 0, so the face loops forever. Starting at frame 0
        // with loopsLeft 1 and three frames, the pictures run 0, 1, 2, 0, 1, 2 and then stay on
        // frame 2, finished.
        if (animation.loopsLeft == 0) {
            animation.finished = true;
            return;
        }
        if (animation.loopsLeft > 0) {
            --animation.loopsLeft;
        }
        animation.current = 0;
    }
    box_.document()->addResource(QTextDocument::ImageResource, animation.url,
                                 frames.pictures[animation.current]);
    // Only the picture changed: repaint, the layout stays.
    box_.viewport()->update();
    animation.timer.start(frames.delaysMs[animation.current]);
}

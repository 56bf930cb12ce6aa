#include "im/chat/FaceFrames.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "app/Log.h"
#include "ui/GifBlockReader.h"

namespace {

// A face is a small picture: a file that decodes to more than this is cut short rather than
// allowed to fill the memory.
constexpr qsizetype kMaxDecodedBytes = 32 * 1024 * 1024;

std::shared_ptr<const FaceFrames> Decode(const QString& path, QByteArray content) {
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    auto frames = std::make_shared<FaceFrames>();
    qsizetype decoded = 0;
    while (true) {
        const QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        decoded += image.sizeInBytes();
        if (decoded > kMaxDecodedBytes) {
            LogError("FaceFrameCache::Frames()", "face file too large, shown in part: " + path.toStdString());
            break;
        }
        frames->pictures.push_back(QPixmap::fromImage(image));
        // The delay the file gives in milliseconds, with the program's floor for short ones.
        frames->delaysMs.push_back(GifFrameDelayMs(reader.nextImageDelay() / 10));
    }
    if (frames->pictures.empty()) {
        return nullptr;
    }
    frames->loopCount = reader.loopCount();
    return frames;
}

}  // namespace

FaceFrameCache& FaceFrameCache::Instance() {
    static FaceFrameCache cache;
    return cache;
}

std::shared_ptr<const FaceFrames> FaceFrameCache::Frames(const QString& path) {
    if (auto it = frames_.find(path); it != frames_.end()) {
        return it->second;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    ++fileReads_;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return nullptr;
    }
    auto frames = Decode(path, std::move(content));
    if (frames) {
        frames_.emplace(path, frames);
    }
    return frames;
}

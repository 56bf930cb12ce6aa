// The pictures of a face file, read from disk and decoded once in a run and shared by every text
// box that shows that face, however often its animation loops.
#pragma once

#include <QPixmap>
#include <QString>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

struct FaceFrames {
    std::vector<QPixmap> pictures;  // each frame as the whole face shows it (disposal applied)
    std::vector<int> delaysMs;      // how long each frame stays
    int loopCount = -1;             // loops after the first showing; -1: for ever

    bool Animated() const { return pictures.size() > 1; }
};

class FaceFrameCache {
public:
    // The run's cache (UI thread only: the frames are pixmaps).
    static FaceFrameCache& Instance();

    // The frames of the file, decoded on its first use; null when it cannot be read or holds no
    // picture (tried again next time: a face file may be put back while the program runs).
    std::shared_ptr<const FaceFrames> Frames(const QString& path);

    // How many times a face file was read from disk.
    std::size_t FileReads() const { return fileReads_; }

private:
    std::map<QString, std::shared_ptr<const FaceFrames>> frames_;
    std::size_t fileReads_ = 0;
};

// The faces of one text box brought to life: one frame timer per face file that its text holds,
// running only while the box can be seen. A face deleted from the text, a box that is hidden (its
// window closed, hidden or minimised) or a box whose window the window system does not show stops
// its timers; they go on from the frame they stood at when the box is shown or painted again, or
// when the face comes back into the text (typed again, pasted, an undo). The frames come from the
// run's shared cache, so a face file is read once however many boxes and loops show it.
//
//   not in the text --face in the text, box seen--> running --face gone / box not seen--> waiting
#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <map>
#include <memory>

#include "im/chat/FaceFrames.h"

class QTextEdit;

class FaceAnimations : public QObject {
public:
    explicit FaceAnimations(QTextEdit& box);
    ~FaceAnimations() override;

    // The name under which the box's document finds a face file's picture.
    static QUrl FaceUrl(const QString& path);

    // Readies a face file for the box's document: its frames, and its picture as it stands now
    // given to the document. Null when the file does not load.
    const FaceFrames* Prepare(const QString& path);
    // The picture a face shows now (for a document that dropped its pictures); invalid for a name
    // that is not a prepared face.
    QVariant CurrentPicture(const QUrl& url) const;

    // The box is seen again (shown or painted): faces in its text go on.
    void Resume();
    // The box is hidden: every face waits on its frame.
    void Pause();

    // How many face files animate now (one timer each).
    std::size_t Running() const;

private:
    struct Animation {
        QUrl url;
        std::shared_ptr<const FaceFrames> frames;
        std::size_t current = 0;
        int loopsLeft = -1;     // -1: for ever
        bool finished = false;  // played as often as the file asks: it stays on its last frame
        bool inText = false;
        QTimer timer;
    };
    // Which face files the text holds now; the timers of those gone stop, those present go on.
    void Recount();
    void StartIfDue(Animation& animation);
    void NextFrame(Animation& animation);

    QTextEdit& box_;
    std::map<QString, std::unique_ptr<Animation>> animations_;
    // The text changed: counted once after a burst of edits (a history laid out message by
    // message), on the next pass of the event loop.
    QTimer recount_;
};

// A text box whose faces are animated pictures inside the text: each face is one character of
// the document (an image character with the face number as its user value), so positions count
// as the message body counts them. One animation per face file drives every copy of that face,
// and only while the box can be seen (FaceAnimations).
#pragma once

#include <QMimeData>
#include <QTextEdit>
#include <string>
#include <vector>

#include "im/chat/FaceAnimations.h"
#include "im/session/PicItem.h"

class CIMEditCtrl : public QTextEdit {
public:
    explicit CIMEditCtrl(QWidget* parent = nullptr);
    ~CIMEditCtrl() override;

    // The folder of the face files: "faces" beside the program (or the build's) unless set.
    static void SetFacesFolder(const std::string& folder);
    static std::string FacesFolder();

    // Inserts the face of that name at the selection (replacing it). False, with a log line and
    // nothing changed, when the name is not a face name or its file does not load.
    bool InsertFace(const std::string& name);
    // The same with a full path and the number the face stands for.
    bool InsertFaceFile(const std::string& path, int userValue);
    // Inserts the face of that name at a cursor of this box's document, replacing its selection,
    // without moving the box's own caret or scrolling (for filling a read-only history).
    bool InsertFaceAt(QTextCursor& at, const std::string& name);
    // One PicItem per face in the text, in text order.
    void ScanFaces(std::vector<PicItem>& out) const;
    // The text with one placeholder character (a space) in the place of each face.
    std::string MessageText() const;
    // How many face animations run now (one per distinct face file in the text, while the box
    // can be seen).
    std::size_t RunningAnimations() const { return animations_.Running(); }

    // The clipboard format of a copied piece of chat: our message body (text and faces).
    static constexpr const char* kChatMimeType = "application/x-quillo-chat";

protected:
    // Pasted and dropped text arrives as text: plain text as it is, rich text as its plain text,
    // a piece copied from a chat box with its faces. It never takes the look of a face beside it.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    // A face's picture as it stands now, for a document that dropped its pictures.
    QVariant loadResource(int type, const QUrl& name) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool InsertFaceImage(QTextCursor& at, const std::string& path, int userValue);
    // The character format for text at the caret: its font and colour, nothing of a face.
    QTextCharFormat TextFormat() const;
    void InsertText(const QString& text);

    FaceAnimations animations_{*this};
};

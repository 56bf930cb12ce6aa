/*
 * A QTextEdit whose text may hold face pictures, each an image character tagged with its face
 * number. Faces go in through InsertFace, InsertFaceFile or InsertFaceAt, which all end in
 * InsertFaceImage. ScanFaces, MessageText and createMimeDataFromSelection turn the document back
 * into text plus a list of faces by position, in which each face takes one character.
 * insertFromMimeData rebuilds such a body, the other way round. The animations_ object supplies
 * face frames through loadResource and is paused and resumed with the box's visibility.
 */
#include "im/chat/CIMEditCtrl.h"

#include <algorithm>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>

#include "app/Log.h"
#include "app/ProgramFolder.h"
#include "im/session/IMMessageBody.h"

namespace {

// The user value of a face character: the face number.
constexpr int kFaceNumberProperty = QTextFormat::UserProperty + 1;

// A process-wide setting shared by every box; empty means the program folder's "faces".
std::string& FacesFolderSetting() {
    static std::string folder;
    return folder;
}

}  // namespace

CIMEditCtrl::CIMEditCtrl(QWidget* parent) : QTextEdit(parent) {
    // Pasted rich text is not taken as-is; insertFromMimeData turns it into plain text and faces.
    setAcceptRichText(false);
}

CIMEditCtrl::~CIMEditCtrl() = default;

void CIMEditCtrl::SetFacesFolder(const std::string& folder) {
    FacesFolderSetting() = folder;
}

std::string CIMEditCtrl::FacesFolder() {
    if (!FacesFolderSetting().empty()) {
        return FacesFolderSetting();
    }
    return ProgramFolderPath("faces");
}

bool CIMEditCtrl::InsertFace(const std::string& name) {
    // Only a name for which FaceFilePath yields a path is accepted. The face number is the name
    // read as an integer.
    const auto path = FaceFilePath(FacesFolder(), name);
    if (!path) {
        LogError("CIMEditCtrl::InsertFace()", "not a face name: " + name);
        return false;
    }
    return InsertFaceFile(*path, std::stoi(name));
}

bool CIMEditCtrl::InsertFaceFile(const std::string& path, int userValue) {
    QTextCursor cursor = textCursor();
    // The text format is captured before insertion, while the caret still stands on text.
    const QTextCharFormat text = TextFormat();
    if (!InsertFaceImage(cursor, path, userValue)) {
        return false;
    }
    // What is typed or pasted next is text, not another copy of the face.
    cursor.setCharFormat(text);
    setTextCursor(cursor);
    setCurrentCharFormat(text);
    ensureCursorVisible();
    return true;
}

// Inserts at the given cursor, replacing any selection it holds; the history uses this to put a
// face over the character that marks its place.
bool CIMEditCtrl::InsertFaceAt(QTextCursor& at, const std::string& name) {
    const auto path = FaceFilePath(FacesFolder(), name);
    if (!path) {
        LogError("CIMEditCtrl::InsertFaceAt()", "not a face name: " + name);
        return false;
    }
    return InsertFaceImage(at, *path, std::stoi(name));
}

bool CIMEditCtrl::InsertFaceImage(QTextCursor& at, const std::string& path, int userValue) {
    const QString file = QString::fromStdString(path);
    // A file whose frames cannot be prepared inserts nothing.
    const FaceFrames* frames = animations_.Prepare(file);
    if (!frames) {
        LogError("CIMEditCtrl::InsertFaceFile()", "face file does not load: " + path);
        return false;
    }
    QTextImageFormat format;
    // The image's name is the face URL that loadResource resolves to the current animation frame.
    // The size comes from the first frame.
    format.setName(FaceAnimations::FaceUrl(file).toString());
    const QSize size = frames->pictures.front().size();
    format.setWidth(size.width());
    format.setHeight(size.height());
    format.setVerticalAlignment(QTextCharFormat::AlignBottom);
    // This property is what ScanFaces and createMimeDataFromSelection use to tell faces from other
    // images.
    format.setProperty(kFaceNumberProperty, userValue);
    at.insertImage(format);
    return true;
}

QTextCharFormat CIMEditCtrl::TextFormat() const {
    const QTextCharFormat at = textCursor().charFormat();
    QTextCharFormat text;
    // Beside a face, the caret's format is an image format, so the widget's font is used instead.
    // Colour is kept only when the caret's format sets one.
    text.setFont(at.isImageFormat() || at.hasProperty(kFaceNumberProperty) ? font() : at.font());
    if (at.hasProperty(QTextFormat::ForegroundBrush)) {
        text.setForeground(at.foreground());
    }
    return text;
}

void CIMEditCtrl::InsertText(const QString& text) {
    QString clean = text;
    // CRLF is replaced before lone CR, so a two-character break becomes a single paragraph.
    clean.remove(QChar::ObjectReplacementCharacter);  // a face's place holds a face, never a bare mark
    clean.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clean.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor cursor = textCursor();
    cursor.insertText(clean, TextFormat());
    setTextCursor(cursor);
}

bool CIMEditCtrl::canInsertFromMimeData(const QMimeData* source) const {
    return source &&
           (source->hasFormat(QString::fromLatin1(kChatMimeType)) || source->hasText() || source->hasHtml());
}

void CIMEditCtrl::insertFromMimeData(const QMimeData* source) {
    if (!source || isReadOnly()) {
        return;
    }
    const QString chatType = QString::fromLatin1(kChatMimeType);
    // A chat body that does not parse falls through to the plain text or HTML of the same data.
    if (source->hasFormat(chatType)) {
        std::string text;
        std::vector<PicItem> faces;
        const QByteArray body = source->data(chatType);
        if (ParseMessageBody(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), text,
                             faces)) {
            // The text piece by piece, each face in the place its mark held.
            const QString all = QString::fromStdString(text);
            int done = 0;
            for (const PicItem& face : faces) {
                // Positions are clamped into the text. A face whose position lies before text
                // already inserted (out of order or repeated) is skipped.
                const int pos = std::clamp(face.pos, 0, static_cast<int>(all.size()));
                if (pos < done) {
                    continue;
                }
                // Example: text "ab cd" with a face at 2 inserts "ab", then the face in place of
                // the space, sets done to 3, and finally "cd".
                InsertText(all.mid(done, pos - done));
                if (!InsertFace(face.name)) {
                    // A face that fails to insert leaves a space, so later positions still line
                    // up.
                    InsertText(QStringLiteral(" "));
                }
                // A face at the very end has no mark character to consume, so done stays at the
                // text's length.
                done = pos + (pos < all.size() ? 1 : 0);
            }
            InsertText(all.mid(done));
            ensureCursorVisible();
            return;
        }
    }
    if (source->hasText()) {
        InsertText(source->text());
    } else if (source->hasHtml()) {
        InsertText(QTextDocumentFragment::fromHtml(source->html()).toPlainText());
    }
    ensureCursorVisible();
}

// The caller owns the returned object. An empty selection yields one with no data.
QMimeData* CIMEditCtrl::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* copied = new QMimeData;
    if (!cursor.hasSelection()) {
        return copied;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString text;
    std::vector<PicItem> faces;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        // Each block that begins inside the selection adds one line break, matching how the
        // document counts a block boundary.
        if (block.position() > start) {
            text += QLatin1Char('\n');
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(fragment.position(), start);
            const int to = std::min(fragment.position() + fragment.length(), end);
            if (from >= to) {
                continue;
            }
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && format.hasProperty(kFaceNumberProperty)) {
                for (int i = from; i < to; ++i) {
                    PicItem item;
                    // Each face character becomes a space, with an item pointing at that space;
                    // runs of one face give one item each.
                    item.pos = static_cast<int>(text.size());
                    item.name = std::to_string(format.intProperty(kFaceNumberProperty));
                    item.type = 0;
                    faces.push_back(item);
                    text += QLatin1Char(' ');
                }
            } else {
                QString piece = fragment.text().mid(from - fragment.position(), to - from);
                piece.replace(QChar::ObjectReplacementCharacter, QLatin1Char(' '));
                text += piece;
            }
        }
    }
    // Any paragraph separator left inside a piece becomes a line break, like the block joins.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    copied->setText(text);
    // Both plain text and the chat type are offered, so pasting back into a box restores the
    // faces.
    copied->setData(QString::fromLatin1(kChatMimeType),
                    QByteArray::fromStdString(BuildMessageBody(text.toStdString(), faces)));
    return copied;
}

// Appends to out without clearing it. Positions are document positions, which line up with the
// indices of MessageText's text.
void CIMEditCtrl::ScanFaces(std::vector<PicItem>& out) const {
    if (document()->isEmpty()) {
        return;
    }
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat() || !format.hasProperty(kFaceNumberProperty)) {
                continue;
            }
            // Neighbouring copies of one face share a fragment: one item per character.
            for (int i = 0; i < fragment.length(); ++i) {
                PicItem item;
                item.name = std::to_string(format.intProperty(kFaceNumberProperty));
                item.pos = fragment.position() + i;
                item.type = 0;
                out.push_back(item);
            }
        }
    }
}

QVariant CIMEditCtrl::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource) {
        // Face URLs resolve to the current animation frame; every other resource goes to
        // QTextEdit.
        if (QVariant picture = animations_.CurrentPicture(name); picture.isValid()) {
            return picture;
        }
    }
    return QTextEdit::loadResource(type, name);
}

void CIMEditCtrl::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    // Animation resumes when the box is shown, and hideEvent pauses it.
    animations_.Resume();
}

void CIMEditCtrl::hideEvent(QHideEvent* event) {
    QTextEdit::hideEvent(event);
    animations_.Pause();
}

void CIMEditCtrl::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    // Painted: the box is on the screen again (a window restored from the taskbar).
    animations_.Resume();
}

std::string CIMEditCtrl::MessageText() const {
    QString text = document()->toPlainText();
    // Each face character becomes a space, so the positions from ScanFaces point at spaces in this
    // text.
    text.replace(QChar::ObjectReplacementCharacter, QLatin1Char(' '));
    return text.toStdString();
}

#include "im/chat/CIMEditCtrl.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include "app/Log.h"
#include "app/ProgramFolder.h"
#include "im/session/IMMessageBody.h"

namespace {

// The user value of a face character: the face number.
constexpr int kFaceNumberProperty = QTextFormat::UserProperty + 1;

std::string& FacesFolderSetting() {
    static std::string folder;
    return folder;
}

QUrl FaceUrl(const QString& path) {
    return QUrl(QStringLiteral("face:") + path);
}

}  // namespace

CIMEditCtrl::CIMEditCtrl(QWidget* parent) : QTextEdit(parent) {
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
    const auto path = FaceFilePath(FacesFolder(), name);
    if (!path) {
        LogError("CIMEditCtrl::InsertFace()", "not a face name: " + name);
        return false;
    }
    return InsertFaceFile(*path, std::stoi(name));
}

QMovie* CIMEditCtrl::MovieFor(const QString& path) {
    auto it = movies_.find(path);
    if (it != movies_.end()) {
        // Clearing the text drops the document's pictures: give it the current frame again.
        document()->addResource(QTextDocument::ImageResource, FaceUrl(path), it->second->currentPixmap());
        return it->second.get();
    }
    auto movie = std::make_unique<QMovie>(path);
    if (!movie->isValid()) {
        return nullptr;
    }
    QMovie* raw = movie.get();
    const QUrl url = FaceUrl(path);
    QObject::connect(raw, &QMovie::frameChanged, this, [this, raw, url](int) {
        document()->addResource(QTextDocument::ImageResource, url, raw->currentPixmap());
        // Only the picture changed: repaint, the layout stays.
        viewport()->update();
    });
    movies_.emplace(path, std::move(movie));
    raw->jumpToFrame(0);
    document()->addResource(QTextDocument::ImageResource, url, raw->currentPixmap());
    if (raw->frameCount() != 1) {
        raw->start();
    }
    return raw;
}

bool CIMEditCtrl::InsertFaceFile(const std::string& path, int userValue) {
    QTextCursor cursor = textCursor();
    if (!InsertFaceImage(cursor, path, userValue)) {
        return false;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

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
    QMovie* movie = MovieFor(file);
    if (!movie) {
        LogError("CIMEditCtrl::InsertFaceFile()", "face file does not load: " + path);
        return false;
    }
    QTextImageFormat format;
    format.setName(FaceUrl(file).toString());
    const QSize size = movie->currentPixmap().size();
    format.setWidth(size.width());
    format.setHeight(size.height());
    format.setVerticalAlignment(QTextCharFormat::AlignBottom);
    format.setProperty(kFaceNumberProperty, userValue);
    at.insertImage(format);
    return true;
}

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

std::string CIMEditCtrl::MessageText() const {
    QString text = document()->toPlainText();
    text.replace(QChar::ObjectReplacementCharacter, QLatin1Char(' '));
    return text.toStdString();
}

// A module of resources addressed by type and number, like a loaded resource library.
//
// Resources live in the Qt resource tree under <root>/<TYPE>/<id> (no extension; the content
// tells the format): "PNG", "BITMAP" (lossless pictures whose exact pixels matter for key
// colours), "WAVE", "GIF", "ICON", "CURSOR", "MENU". A module whose root is empty is the null
// module: every load from it fails, as loads from a library that could not be loaded do.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class ResourceModule {
public:
    ResourceModule() = default;
    explicit ResourceModule(QString root) : root_(std::move(root)) {}

    bool IsNull() const { return root_.isEmpty(); }
    const QString& Root() const { return root_; }

    // Empty when missing.
    QByteArray LoadRaw(const char* type, int id) const;
    // Null images when missing or undecodable.
    QImage LoadPng(int id) const;
    QImage LoadBitmap(int id) const;
    QImage LoadIcon(int id) const;
    QImage LoadCursorImage(int id) const;
    QByteArray LoadWave(int id) const { return LoadRaw("WAVE", id); }
    QByteArray LoadGif(int id) const { return LoadRaw("GIF", id); }

private:
    QImage LoadImage(const char* type, int id) const;
    QString root_;
};

// The program's own resources (background bitmaps, frame pieces, icons, GIFs, menus, sounds),
// built into the program.
const ResourceModule& ProgramModule();

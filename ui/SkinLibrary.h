// The skin library "Pavisk": a Qt resource bundle (Pavisk.rcc) loaded at start and owned.
//
// A missing or unreadable bundle leaves the module null: no skin pictures and no sounds, and the
// program still runs.
#pragma once

#include <QString>

#include "ui/ResourceModule.h"

class SkinLibrary {
public:
    SkinLibrary() = default;
    ~SkinLibrary();
    SkinLibrary(const SkinLibrary&) = delete;
    SkinLibrary& operator=(const SkinLibrary&) = delete;

    // Loads the bundle from the path (replacing one loaded before); false leaves the module null.
    bool Load(const QString& rccPath);
    void Free();
    const ResourceModule& Module() const { return module_; }

    // Where the program looks: "Pavisk.rcc" in the program folder.
    static QString DefaultPath();

private:
    QString path_;
    ResourceModule module_;
};

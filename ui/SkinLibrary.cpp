// Loading and freeing the skin bundle.
#include "ui/SkinLibrary.h"

#include <QFileInfo>
#include <QResource>

#include "app/ProgramFolder.h"

namespace {
const QString kMapRoot = QStringLiteral("/Pavisk");
}

SkinLibrary::~SkinLibrary() {
    Free();
}

bool SkinLibrary::Load(const QString& rccPath) {
    // Freeing first means a failed load leaves no earlier bundle registered.
    Free();
    if (rccPath.isEmpty() || !QFileInfo(rccPath).isFile()) {
        return false;
    }
    if (!QResource::registerResource(rccPath, kMapRoot)) {
        return false;
    }
    // The path is kept only after registration succeeds, so Free unregisters only what was
    // registered.
    path_ = rccPath;
    module_ = ResourceModule(QStringLiteral(":") + kMapRoot);
    return true;
}

void SkinLibrary::Free() {
    // Free may run any number of times; the module is reset to null either way.
    if (!path_.isEmpty()) {
        QResource::unregisterResource(path_, kMapRoot);
        path_.clear();
    }
    module_ = ResourceModule();
}

QString SkinLibrary::DefaultPath() {
    return QString::fromStdString(ProgramFolderPath("Pavisk.rcc"));
}

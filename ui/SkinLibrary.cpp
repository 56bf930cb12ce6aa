// Loading and freeing the skin bundle.
#include "ui/SkinLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QResource>

namespace {
const QString kMapRoot = QStringLiteral("/Pavisk");
}

SkinLibrary::~SkinLibrary() {
    Free();
}

bool SkinLibrary::Load(const QString& rccPath) {
    Free();
    if (rccPath.isEmpty() || !QFileInfo(rccPath).isFile()) {
        return false;
    }
    if (!QResource::registerResource(rccPath, kMapRoot)) {
        return false;
    }
    path_ = rccPath;
    module_ = ResourceModule(QStringLiteral(":") + kMapRoot);
    return true;
}

void SkinLibrary::Free() {
    if (!path_.isEmpty()) {
        QResource::unregisterResource(path_, kMapRoot);
        path_.clear();
    }
    module_ = ResourceModule();
}

QString SkinLibrary::DefaultPath() {
    const QString besideProgram = QCoreApplication::instance()
                                      ? QCoreApplication::applicationDirPath() + QStringLiteral("/Pavisk.rcc")
                                      : QString();
    if (!besideProgram.isEmpty() && QFileInfo(besideProgram).isFile()) {
        return besideProgram;
    }
#ifdef QUILLO_SKIN_BUILD_PATH
    return QStringLiteral(QUILLO_SKIN_BUILD_PATH);
#else
    return besideProgram;
#endif
}

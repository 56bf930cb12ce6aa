// Resource lookup in the Qt resource tree.
#include "ui/ResourceModule.h"

#include <QFile>

static void InitProgramResources() {
    // The generated resource source of the program lives in a static library; naming its
    // initialiser here links it in.
    Q_INIT_RESOURCE(QuilloRes);
}

QByteArray ResourceModule::LoadRaw(const char* type, int id) const {
    if (IsNull()) {
        return {};
    }
    QFile file(QStringLiteral("%1/%2/%3").arg(root_, QLatin1String(type)).arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QImage ResourceModule::LoadImage(const char* type, int id) const {
    const QByteArray bytes = LoadRaw(type, id);
    if (bytes.isEmpty()) {
        return {};
    }
    return QImage::fromData(bytes);
}

QImage ResourceModule::LoadPng(int id) const {
    return LoadImage("PNG", id);
}

QImage ResourceModule::LoadBitmap(int id) const {
    QImage image = LoadImage("BITMAP", id);
    // A bitmap has no alpha: key colours are compared on exact RGB.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

QImage ResourceModule::LoadIcon(int id) const {
    return LoadImage("ICON", id);
}

QImage ResourceModule::LoadCursorImage(int id) const {
    return LoadImage("CURSOR", id);
}

const ResourceModule& ProgramModule() {
    static const ResourceModule module = [] {
        InitProgramResources();
        return ResourceModule(QStringLiteral(":/quillo"));
    }();
    return module;
}

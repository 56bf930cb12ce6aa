// The shared UI resources object.
#include "ui/SharedResources.h"

#include <algorithm>

#include "app/LocalAddressList.h"
#include "app/Log.h"
#include "ui/FontAliases.h"

// Null until GetSharedResources first runs; every call sets it again to the same object.
SharedResources* g_sharedResources = nullptr;

QFont MakeFont(int pixelHeight, int weight, const char* face, bool underline, bool italic) {
    QFont font(QString::fromUtf8(face));
    font.setPixelSize(pixelHeight);
    // Clamped to 1..1000, so a weight of 0 becomes 1 and 1200 becomes 1000.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setUnderline(underline);
    font.setItalic(italic);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

SharedResources::SharedResources() {
    Init(SkinLibrary::DefaultPath());
}

SharedResources::SharedResources(const QString& skinPath) {
    Init(skinPath);
}

void SharedResources::Init(const QString& skinPath) {
    // Font aliases are installed before the fonts below are made.
    InstallFontAliases();
    // A failure leaves the module null: no skin pictures, no sounds; the program runs on.
    if (!resourceDll_.Load(skinPath)) {
        LogError("SharedResources::Init()", "The skin library \"" + skinPath.toStdString() +
                                                "\" cannot be loaded: the windows show no skin pictures.");
    }
    // The faces, sizes and weights here are the ones the header's accessors describe.
    normalFont_ = MakeFont(12, 400, "宋体");
    linkFont_ = MakeFont(14, 800, "Courier New", true);
    boldFont_ = MakeFont(12, 600, "宋体");
}

SharedResources* GetSharedResources() {
    // Built once on the first call; every later call returns the same object.
    static SharedResources resources;
    g_sharedResources = &resources;
    return &resources;
}

// Calling this builds the shared resources, and loads the skin, if nothing has done so yet.
const ResourceModule& SkinModule() {
    return GetSharedResources()->Skin();
}

bool SharedResources::RefreshLocalAddresses() {
    return GetLocalAddressList().RefreshLocalAddresses();
}

std::string SharedResources::GetCurrentLocalIp() const {
    return GetLocalAddressList().GetCurrentLocalIp();
}

// `wrapped` is set by the process-wide list; this only forwards the call.
std::string SharedResources::NextLocalIp(bool& wrapped) {
    return GetLocalAddressList().NextLocalIp(wrapped);
}

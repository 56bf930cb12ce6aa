// What many windows share: the skin library, three fonts and three colours.
//
// The local address list lives in the application core (LocalAddressList); the address calls
// here forward to the process-wide list.
#pragma once

#include <QFont>
#include <array>
#include <string>

#include "ui/SkinLibrary.h"
#include "ui/WinTypes.h"

class SharedResources {
public:
    SharedResources();
    // Loads the skin from a given bundle path instead of the default (tests, tools).
    explicit SharedResources(const QString& skinPath);

    const ResourceModule& Skin() const { return resourceDll_.Module(); }
    SkinLibrary& SkinBundle() { return resourceDll_; }

    // 12 px, normal weight, "宋体".
    const QFont& NormalFont() const { return normalFont_; }
    // 14 px, weight 800, underlined, "Courier New".
    const QFont& LinkFont() const { return linkFont_; }
    // 12 px, weight 600, "宋体".
    const QFont& BoldFont() const { return boldFont_; }
    // 0: 0xC0C0C0, 1: 0xFFFFFF, 2: 0x1C1C16.
    COLORREF Colour(int index) const { return colours_.at(static_cast<std::size_t>(index)); }

    bool RefreshLocalAddresses();
    std::string GetCurrentLocalIp() const;
    std::string NextLocalIp(bool& wrapped);

private:
    void Init(const QString& skinPath);
    SkinLibrary resourceDll_;
    QFont normalFont_;
    QFont linkFont_;
    std::array<COLORREF, 3> colours_{0xC0C0C0, 0xFFFFFF, 0x1C1C16};
    QFont boldFont_;
};

// Built on first use (after the application object exists) and kept until the process ends.
SharedResources* GetSharedResources();
extern SharedResources* g_sharedResources;

// The skin module of the shared resources (the module every skinned window loads from).
const ResourceModule& SkinModule();

// Makes a font like the windows' CreateFont calls: pixel height, weight (100-900 scale), face.
QFont MakeFont(int pixelHeight, int weight, const char* face, bool underline = false, bool italic = false);

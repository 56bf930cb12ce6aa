// Shared resources: fonts and colours, the skin library and the program's own resources, every
// id the windows use, the key tones as real DTMF pairs, missing bundles, menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <cmath>

#include "ui/MenuResource.h"
#include "ui/SharedResources.h"

namespace {

// QFontInfo reports the family the font database actually resolved, not the one requested, so a
// face with no installed match shows up here as some fallback family and fails.
TEST(SharedResourcesTest, ChineseFacesResolveToAnInstalledCjkFont) {
    SharedResources* shared = GetSharedResources();
    // The accessor must hand back the same object stored in g_sharedResources, so every check
    // below tests the global instance the windows read from.
    ASSERT_EQ(shared, g_sharedResources);
    for (const char* face : {"宋体", "黑体"}) {
        QFont font = MakeFont(12, 400, face);
        const QString family = QFontInfo(font).family();
        EXPECT_TRUE(family.contains("WenQuanYi") || family.contains("Noto Sans CJK"))
            << face << " -> " << family.toStdString();
    }
    // pixelSize() returns -1 for a font sized in points, so these checks also require the shared
    // fonts to be sized in pixels.
    EXPECT_EQ(shared->NormalFont().pixelSize(), 12);
    EXPECT_EQ(shared->NormalFont().weight(), 400);
    EXPECT_EQ(shared->LinkFont().pixelSize(), 14);
    EXPECT_TRUE(shared->LinkFont().underline());
    EXPECT_EQ(shared->LinkFont().weight(), 800);
    EXPECT_EQ(shared->BoldFont().weight(), 600);
    // Colours are compared as plain integers in 0xRRGGBB form, so a slot must hold no alpha bits.
    EXPECT_EQ(shared->Colour(0), 0xC0C0C0u);
    EXPECT_EQ(shared->Colour(1), 0xFFFFFFu);
    EXPECT_EQ(shared->Colour(2), 0x1C1C16u);
}

// An emoji in a name, a signature or a chat line is drawn in colour, in the faces the windows
// ask for and in the application's default one.
TEST(SharedResourcesTest, EmojiAreDrawnInColour) {
    // Called only so that the shared resources exist before any font is built.
    GetSharedResources();
    for (const QFont& font : {MakeFont(12, 400, "宋体"), MakeFont(12, 400, "黑体"), QApplication::font()}) {
        // The white canvas and the black pen produce only grey pixels, where red, green and blue
        // are equal, so channel differences can come only from a colour glyph.
        QImage canvas(64, 32, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(canvas.rect(), Qt::AlignCenter, QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x8C\xB9"));
        p.end();
        int coloured = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const QColor c = canvas.pixelColor(x, y);
                // A pixel counts when red or green differs from blue by more than 60. An
                // anti-aliased grey such as (128,128,128) gives 0 and 0 and is never counted. The
                // bool adds 0 or 1.
                coloured += std::abs(c.red() - c.blue()) > 60 || std::abs(c.green() - c.blue()) > 60;
            }
        }
        // More than 40 of the 2048 pixels must be coloured, which a monochrome outline drawn in
        // black cannot reach.
        EXPECT_GT(coloured, 40) << font.family().toStdString();
    }
}

TEST(SharedResourcesTest, EveryIdTheWindowsUseIsInTheSkinAndTheProgram) {
    const ResourceModule& skin = SkinModule();
    // Stops the test here, since against a null module every load below would fail as well.
    ASSERT_FALSE(skin.IsNull()) << "Pavisk.rcc was not found";
    // Every id from 3003 through 3270 must load, 268 pictures in all, so a single gap fails with
    // its id.
    for (int id = 3003; id <= 3270; ++id) {
        EXPECT_FALSE(skin.LoadPng(id).isNull()) << "PNG " << id;
    }
    for (int id :
         {2510, 2511, 2512, 2513, 2514, 2515, 2516, 2517, 2518, 2519, 2520, 2521, 2522, 2523, 2540, 2541}) {
        EXPECT_FALSE(skin.LoadBitmap(id).isNull()) << "BITMAP " << id;
    }
    for (int id = 4000; id <= 4011; ++id) {
        EXPECT_FALSE(skin.LoadWave(id).isEmpty()) << "WAVE " << id;
    }
    // These must exceed 8000 bytes, a stricter check than the non-empty one applied to 4000..4011.
    for (int id = 4020; id <= 4030; ++id) {
        EXPECT_GT(skin.LoadWave(id).size(), 8000) << "announcement " << id;
    }
    const ResourceModule& program = ProgramModule();
    struct Sized {
        int id, w, h;
    };
    // A bitmap that fails to load is null and has size 0x0, so this comparison catches both a
    // missing id and a wrong size.
    const Sized frame[] = {{217, 26, 26}, {218, 26, 26}, {219, 26, 26}, {220, 16, 16}, {248, 16, 16},
                           {222, 16, 16}, {251, 16, 16}, {250, 16, 16}, {188, 64, 24}, {189, 12, 12}};
    for (const auto& s : frame) {
        EXPECT_EQ(program.LoadBitmap(s.id).size(), QSize(s.w, s.h)) << "BITMAP " << s.id;
    }
    for (int id : {135, 223, 209, 183, 191, 238, 231, 239, 247, 252, 267, 270, 32832, 160, 207, 263, 264}) {
        EXPECT_FALSE(program.LoadBitmap(id).isNull()) << "BITMAP " << id;
    }
    for (int id : {133, 228, 259, 107, 108}) {
        EXPECT_FALSE(program.LoadIcon(id).isNull()) << "ICON " << id;
    }
    EXPECT_FALSE(program.LoadCursorImage(228).isNull());
    EXPECT_FALSE(program.LoadGif(179).isEmpty());
    EXPECT_FALSE(program.LoadGif(201).isEmpty());
    for (int id : {202, 203, 204, 260, 261}) {
        EXPECT_FALSE(program.LoadWave(id).isEmpty()) << "WAVE " << id;
    }
    for (int id : {137, 184, 225, 245, 246}) {
        // Menus are loaded through LoadMenuResource, not through the program module.
        EXPECT_TRUE(LoadMenuResource(id).has_value()) << "MENU " << id;
    }
}

TEST(SharedResourcesTest, AMissingSkinBundleMeansNoPicturesAndNoSoundsButNoFailure) {
    // A path that does not exist must still construct; the fonts are built even though the skin
    // stays null.
    SharedResources missing(QStringLiteral("/nonexistent/Pavisk.rcc"));
    EXPECT_TRUE(missing.Skin().IsNull());
    EXPECT_TRUE(missing.Skin().LoadPng(3006).isNull());
    EXPECT_TRUE(missing.Skin().LoadWave(4000).isEmpty());
    EXPECT_EQ(missing.NormalFont().pixelSize(), 12);
    // A corrupt bundle is refused the same way.
    SkinLibrary corrupt;
    // A menu text file is not a bundle, so Load must return false and leave its module null.
    EXPECT_FALSE(corrupt.Load(QStringLiteral(QUILLO_SOURCE_DIR "/res/menus/137.menu")));
    EXPECT_TRUE(corrupt.Module().IsNull());
}

// Goertzel power of one frequency in 16-bit mono PCM.
double Power(const std::vector<double>& s, double f, double rate) {
    // Goertzel coefficient k = 2cos(2πf/rate); for 697 Hz at 8000 Hz the angle is 0.547 rad and k
    // ≈ 1.708.
    const double k = 2 * std::cos(2 * M_PI * f / rate);
    // a and b hold the two previous filter states, the newest in a.
    double a = 0, b = 0;
    for (double x : s) {
        const double c = x + k * a - b;
        b = a;
        a = c;
    }
    // Squared magnitude of the bin at f, taken from the last two states. The samples are not
    // normalised, so the results only mean something when compared within one signal.
    return a * a + b * b - k * a * b;
}

std::vector<double> Samples(const QByteArray& wav, int* rate) {
    // A canonical PCM WAV: rate at 24, data from 44.
    *rate = static_cast<unsigned char>(wav[24]) | (static_cast<unsigned char>(wav[25]) << 8);
    std::vector<double> out;
    // Samples are taken to start at byte 44 with no extra chunks. The condition i + 1 < size drops
    // a trailing odd byte, and the int16 cast turns values above 0x7FFF negative.
    for (int i = 44; i + 1 < wav.size(); i += 2) {
        out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(wav[i]) |
                                                (static_cast<unsigned char>(wav[i + 1]) << 8)));
    }
    return out;
}

TEST(SharedResourcesTest, KeyTonesAreTheDtmfPairsOfTheirKeys) {
    struct Key {
        int id;
        double low, high;
    };
    // DTMF rows are 697, 770, 852 and 941 Hz, and columns are 1209, 1336 and 1477 Hz. 4000 is key
    // 0 (941 and 1336), 4001..4009 are keys 1 to 9, and 4010 and 4011 pair 941 with 1209 and with
    // 1477.
    const Key keys[] = {{4000, 941, 1336}, {4001, 697, 1209}, {4002, 697, 1336}, {4003, 697, 1477},
                        {4004, 770, 1209}, {4005, 770, 1336}, {4006, 770, 1477}, {4007, 852, 1209},
                        {4008, 852, 1336}, {4009, 852, 1477}, {4010, 941, 1209}, {4011, 941, 1477}};
    // 1633 Hz is included as well, so a tone that drifts into the unused column is caught.
    const double all[] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
    for (const auto& key : keys) {
        int rate = 0;
        const auto s = Samples(SkinModule().LoadWave(key.id), &rate);
        ASSERT_EQ(rate, 8000);
        // More than 800 samples at 8000 Hz is over 0.1 s, long enough for neighbouring DTMF
        // frequencies to fall in separate bins.
        ASSERT_GT(s.size(), 800u);
        const double low = Power(s, key.low, rate);
        const double high = Power(s, key.high, rate);
        for (double f : all) {
            if (f != key.low && f != key.high) {
                // Every frequency outside the pair must carry less than one twentieth of the power
                // of the weaker of the key's two tones.
                EXPECT_LT(Power(s, f, rate) * 20, std::min(low, high)) << key.id << " at " << f;
            }
        }
    }
}

TEST(MenuResourceTest, ParsesPopupsItemsAndSeparatorsAndRefusesMalformedLines) {
    // '#' lines are skipped, and two-space indentation nests a line under the POPUP above it. "  3
    // three" returns to A's level, so A holds 1, a separator, popup B and 3.
    const auto menu = ParseMenu("# c\nPOPUP A\n  1 one\n  SEPARATOR\n  POPUP B\n    2 two\n  3 three\n");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->children.size(), 1u);
    const MenuItem& a = menu->children[0];
    EXPECT_EQ(a.text, "A");
    ASSERT_EQ(a.children.size(), 4u);
    EXPECT_EQ(a.children[0].id, 1);
    EXPECT_TRUE(a.children[1].separator);
    EXPECT_EQ(a.children[2].children.at(0).text, "two");
    EXPECT_EQ(a.children[3].id, 3);
    // A bare word, a non-numeric id and empty input each fail the whole parse rather than skipping
    // the line.
    EXPECT_FALSE(ParseMenu("POPUP A\n  x\n"));
    EXPECT_FALSE(ParseMenu("POPUP A\n  abc def\n"));
    EXPECT_FALSE(ParseMenu(""));
    const auto tray = LoadMenuResource(137);
    ASSERT_TRUE(tray);
    bool exitFound = false;
    // Looks for item 32778 with that exact caption in the first popup of menu 137.
    for (const auto& item : tray->children.at(0).children) {
        exitFound |= item.id == 32778 && item.text == "退出程序";
    }
    EXPECT_TRUE(exitFound);
}

}  // namespace

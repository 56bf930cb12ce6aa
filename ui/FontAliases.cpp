// Substitutions so that the faces the windows ask for resolve to fonts Debian installs
// (fonts-wqy-microhei for Chinese text, DejaVu/Liberation for the Latin faces,
// fonts-noto-color-emoji for emoji).
#include "ui/FontAliases.h"

#include <QFont>
#include <QStringList>

void InstallFontAliases() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    // Emoji come from the colour font before any font with monochrome outlines of them.
    const QStringList cjk = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                             QStringLiteral("Noto Sans CJK"), QStringLiteral("Noto Color Emoji")};
    for (const char* face : {"宋体", "黑体", "新宋体", "微软雅黑", "SimSun", "SimHei", "NSimSun",
                             "MS Shell Dlg", "MS Shell Dlg 2"}) {
        QFont::insertSubstitutions(QString::fromUtf8(face), cjk);
    }
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

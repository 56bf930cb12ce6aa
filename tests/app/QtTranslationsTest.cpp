// Qt's own menus and buttons speak Chinese once the program has loaded Qt's catalogue; a missing
// or broken catalogue leaves Qt's English and nothing else happens.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <memory>

#include "app/qt/QtTranslations.h"

namespace {

// The texts of the menu a right click on a read-only text box (the chat history) opens.
QStringList HistoryMenuTexts() {
    QTextEdit history;
    history.setReadOnly(true);
    history.setPlainText("hello");
    history.selectAll();
    std::unique_ptr<QMenu> menu(history.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    return texts;
}

bool HasLatinLetter(const QString& text) {
    for (const QChar c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            return true;
        }
    }
    return false;
}

TEST(QtTranslations, MissingOrBrokenCatalogueLeavesQtsEnglish) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_FALSE(InstallQtTranslations(empty.path()));
    QFile broken(QDir(empty.path()).filePath("qtbase_zh_CN.qm"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a catalogue");
    broken.close();
    EXPECT_FALSE(InstallQtTranslations(empty.path()));
    EXPECT_TRUE(HistoryMenuTexts().join(' ').contains("Select All"));
}

TEST(QtTranslations, StandardMenusAndButtonsSpeakChinese) {
    ASSERT_TRUE(InstallQtTranslations())
        << "qtbase_zh_CN.qm not found in " << QtTranslationsFolder().toStdString()
        << " (scripts/setup.sh installs qt6-translations-l10n)";
    const QStringList menu = HistoryMenuTexts();
    ASSERT_FALSE(menu.isEmpty());
    for (const QString& text : menu) {
        // Only the accelerator letter in brackets and the shortcut after the tab may stay Latin:
        // "复制(&C)\tCtrl+C".
        QString bare = text.section('\t', 0, 0);
        bare.remove(QRegularExpression(R"(\(&.\))"));
        EXPECT_FALSE(HasLatinLetter(bare)) << text.toStdString();
    }
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_FALSE(HasLatinLetter(buttons.button(QDialogButtonBox::Ok)->text()));
    EXPECT_FALSE(HasLatinLetter(buttons.button(QDialogButtonBox::Cancel)->text()));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

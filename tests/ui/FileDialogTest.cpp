// The file dialogs as the user meets them: Qt's own dialog in Chinese (labels, buttons, tool tips,
// the view's column headers), opening in the documents folder with the default name selected.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "UiTestSupport.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"
#include "ui/FileDialogService.h"
#include "ui/FileDialogTexts.h"

namespace {

// Every text of the dialog a user can read, except the file names in its views and the filters,
// which are the caller's.
QStringList ReadableTexts(QFileDialog& dialog) {
    QStringList texts{dialog.windowTitle()};
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&dialog)) {
            continue;
        }
        if (!w->toolTip().isEmpty()) {
            texts << w->toolTip();
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            texts << label->text();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            texts << button->text();
        }
    }
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        QAbstractItemModel* model = view->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            texts << model->headerData(column, Qt::Horizontal).toString();
        }
    }
    return texts;
}

TEST(FileDialogTest, QtsDialogSpeaksChineseAndOpensInTheDocumentsFolder) {
    testsupport::TempDir home;
    const std::string documents = home.File("文档");
    std::filesystem::create_directories(documents);
    std::ofstream(documents + "/Quillo_10086.csv") << "x";
    ScopedEnv xdg("XDG_DOCUMENTS_DIR", documents.c_str());
    // A home folder whose name is longer than Qt's sidebar is wide (the sidebar lists it).
    const std::string longHome = home.File("zhangsan-home");
    std::filesystem::create_directories(longHome);
    ScopedEnv homeEnv("HOME", longHome.c_str());
    EXPECT_EQ(FileDialogStartFolder(), documents);

    InstallFileDialogTexts();
    for (const bool save : {true, false}) {
        QFileDialog dialog(nullptr, QString::fromUtf8(save ? "导出通讯录" : "从本地导入"));
        PrepareFileDialog(dialog, {"", "Quillo_10086.csv", "CSV Files (*.csv);;All Files (*)"}, save);
        dialog.resize(640, 420);
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));
        WaitFor([] { return false; }, 300);  // the folder's listing arrives from a worker
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), documents) << save;
        EXPECT_EQ(dialog.testOption(QFileDialog::DontUseNativeDialog), true);
        EXPECT_EQ(dialog.labelText(QFileDialog::Accept).toStdString(), save ? "保存" : "打开");
        EXPECT_EQ(dialog.labelText(QFileDialog::Reject).toStdString(), "取消");
        EXPECT_EQ(dialog.labelText(QFileDialog::LookIn).toStdString(), "查找范围：");
        EXPECT_EQ(dialog.labelText(QFileDialog::FileName).toStdString(), "文件名：");
        EXPECT_EQ(dialog.labelText(QFileDialog::FileType).toStdString(), "文件类型：");
        EXPECT_EQ(dialog.defaultSuffix().toStdString(), save ? "csv" : "");
        ASSERT_FALSE(dialog.selectedFiles().isEmpty());
        EXPECT_EQ(dialog.selectedFiles().constFirst().toStdString(), documents + "/Quillo_10086.csv");
        // The places on the left are shown whole (the home folder's name was cut after "home").
        auto* sidebar = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
        ASSERT_NE(sidebar, nullptr);
        ASSERT_GT(sidebar->model()->rowCount(), 1);
        EXPECT_GE(sidebar->viewport()->width(), sidebar->sizeHintForColumn(0)) << save;
        EXPECT_FALSE(sidebar->horizontalScrollBar()->isVisible()) << save;
        const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
        for (const QString& text : ReadableTexts(dialog)) {
            EXPECT_FALSE(english.match(text).hasMatch()) << text.toStdString();
        }
        SaveScreenshot(dialog, save ? "file_dialog_save" : "file_dialog_open");
        dialog.reject();
    }
}

TEST(FileDialogTest, ADefaultPathKeepsItsFolder) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.File("sub"));
    QFileDialog dialog;
    PrepareFileDialog(dialog, {"导入QQ联系人", dir.File("sub/address.csv"), "CSV Files (*.csv)"}, false);
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), dir.File("sub"));
    EXPECT_EQ(dialog.defaultSuffix().toStdString(), "");
}

TEST(FileDialogTest, QtsOwnTextsHaveChineseAndUnknownOnesStayUntouched) {
    EXPECT_EQ(FileDialogText("QFileDialog", "Go to the parent directory").toStdString(), "转到上一级文件夹");
    EXPECT_EQ(FileDialogText("QFileSystemModel", "Date Modified").toStdString(), "修改日期");
    EXPECT_EQ(FileDialogText("QPlatformTheme", "&Yes").toStdString(), "是(&Y)");
    EXPECT_TRUE(FileDialogText("QFileDialog", "no such text").isEmpty());
    EXPECT_TRUE(FileDialogText("Other", "Name").isEmpty()) << "only the dialog's contexts";
    EXPECT_TRUE(FileDialogText(nullptr, "Name").isEmpty());
}

}  // namespace

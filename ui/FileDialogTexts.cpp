// The file dialog's Chinese texts, by Qt's translation context and source text.
#include "ui/FileDialogTexts.h"

#include <QCoreApplication>
#include <QTranslator>
#include <cstring>

namespace {

// One translation entry: context and source must equal, byte for byte, what Qt passes to
// translate, mnemonic ampersands and trailing colons included, and chinese is UTF-8 text.
struct Text {
    const char* context;
    const char* source;
    const char* chinese;
};

// Scanned front to back and the first match wins. The same source may appear under several
// contexts ("Open" in both QFileDialog and QPlatformTheme) because the context is part of the key.
// A pair that is not listed yields an empty string, so Qt goes on to its other translators or
// keeps the English source.
constexpr Text kTexts[] = {
    {"QFileDialog", "Look in:", "查找范围："},
    {"QFileDialog", "File &name:", "文件名(&N)："},
    {"QFileDialog", "File name:", "文件名："},
    {"QFileDialog", "Files of type:", "文件类型："},
    {"QFileDialog", "&Open", "打开(&O)"},
    {"QFileDialog", "&Save", "保存(&S)"},
    {"QFileDialog", "&Choose", "选择(&C)"},
    {"QFileDialog", "Open", "打开"},
    {"QFileDialog", "Save As", "另存为"},
    {"QFileDialog", "Find Directory", "选择文件夹"},
    {"QFileDialog", "Directory:", "文件夹："},
    {"QFileDialog", "Directories", "文件夹"},
    {"QFileDialog", "All Files (*)", "所有文件 (*)"},
    {"QFileDialog", "Back", "后退"},
    {"QFileDialog", "Go back", "后退"},
    {"QFileDialog", "Forward", "前进"},
    {"QFileDialog", "Go forward", "前进"},
    {"QFileDialog", "Parent Directory", "上一级"},
    {"QFileDialog", "Go to the parent directory", "转到上一级文件夹"},
    {"QFileDialog", "Create New Folder", "新建文件夹"},
    {"QFileDialog", "Create a New Folder", "新建一个文件夹"},
    {"QFileDialog", "List View", "列表"},
    {"QFileDialog", "Change to list view mode", "以列表显示"},
    {"QFileDialog", "Detail View", "详细信息"},
    {"QFileDialog", "Change to detail view mode", "显示详细信息"},
    {"QFileDialog", "Sidebar", "位置"},
    {"QFileDialog", "List of places and bookmarks", "常用位置"},
    {"QFileDialog", "Files", "文件"},
    {"QFileDialog", "Recent Places", "最近访问的位置"},
    {"QFileDialog", "&Rename", "重命名(&R)"},
    {"QFileDialog", "&Delete", "删除(&D)"},
    {"QFileDialog", "Show &hidden files", "显示隐藏文件(&H)"},
    {"QFileDialog", "&New Folder", "新建文件夹(&N)"},
    {"QFileDialog", "New Folder", "新建文件夹"},
    {"QFileDialog", "Show ", "显示 "},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%1 已经存在。\n要替换它吗？"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\n找不到文件。\n请检查文件名是否正确。"},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\n找不到文件夹。\n请检查文件夹名是否正确。"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "“%1”是写保护的。\n仍要删除吗？"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "确实要删除“%1”吗？"},
    {"QFileDialog", "Could not delete directory.", "无法删除文件夹。"},
    {"QFileSystemModel", "Name", "名称"},
    {"QFileSystemModel", "Size", "大小"},
    {"QFileSystemModel", "Type", "类型"},
    {"QFileSystemModel", "Kind", "类型"},
    {"QFileSystemModel", "Date Modified", "修改日期"},
    {"QFileSystemModel", "Computer", "计算机"},
    {"QFileSystemModel", "My Computer", "我的电脑"},
    {"QFileSystemModel", "Invalid filename", "无效的文件名"},
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "File", "文件"},
    {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
    {"QAbstractFileIconProvider", "Alias", "别名"},
    {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
    {"QAbstractFileIconProvider", "Unknown", "未知"},
    {"QLocale", "bytes", "字节"},
    {"QPlatformTheme", "OK", "确定"},
    {"QPlatformTheme", "Cancel", "取消"},
    {"QPlatformTheme", "Open", "打开"},
    {"QPlatformTheme", "Save", "保存"},
    {"QPlatformTheme", "&Yes", "是(&Y)"},
    {"QPlatformTheme", "&No", "否(&N)"},
    {"QPlatformTheme", "Yes to &All", "全部是(&A)"},
    {"QPlatformTheme", "N&o to All", "全部否(&O)"},
    {"QPlatformTheme", "Retry", "重试"},
    {"QPlatformTheme", "Abort", "中止"},
    {"QPlatformTheme", "Ignore", "忽略"},
    {"QPlatformTheme", "Close", "关闭"},
    {"QPlatformTheme", "Apply", "应用"},
    {"QPlatformTheme", "Reset", "重置"},
    {"QPlatformTheme", "Help", "帮助"},
    {"QPlatformTheme", "Discard", "放弃"},
    {"QPlatformTheme", "Save All", "全部保存"},
    {"QPlatformTheme", "Restore Defaults", "恢复默认"},
    {"QPlatformTheme", "Don't Save", "不保存"},
    {"QPlatformTheme", "Close without Saving", "不保存并关闭"},
};

}  // namespace

// A null context or source returns empty before strcmp could read through a null pointer.
QString FileDialogText(const char* context, const char* sourceText) {
    if (context == nullptr || sourceText == nullptr) {
        return {};
    }
    // A linear scan of a short table, run for each string Qt asks to translate; an exact match on
    // both keys is needed, so "File name:" and "File &name:" are separate entries.
    for (const Text& t : kTexts) {
        if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, sourceText) == 0) {
            return QString::fromUtf8(t.chinese);
        }
    }
    return {};
}

namespace {

// A translator with no loaded file whose answers all come from the table above.
class FileDialogTranslator : public QTranslator {
public:
    // A QTranslator that has loaded no file reports itself empty; this one has its texts without
    // any file, so it reports false.
    bool isEmpty() const override { return false; }
    // The disambiguation and plural count are ignored. An empty result for an unlisted text lets
    // Qt fall back to the next translator or the source text.
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        return FileDialogText(context, sourceText);
    }
};

}  // namespace

// Safe to call before every dialog. Before the application object exists it does nothing and
// leaves installed null, so a later call still installs.
void InstallFileDialogTexts() {
    static FileDialogTranslator* installed = nullptr;
    // Installing on QCoreApplication needs the instance; the null check on installed makes every
    // later call a no-op.
    if (installed == nullptr && QCoreApplication::instance() != nullptr) {
        installed = new FileDialogTranslator;  // lives as long as the process
        QCoreApplication::installTranslator(installed);
    }
}

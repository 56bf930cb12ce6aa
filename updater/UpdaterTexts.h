// The texts the updater shows, in one place so the dialog, the job and the tests agree.
#pragma once

namespace updater::texts {

inline constexpr const char* kDialogCaption = "在线升级";
inline constexpr const char* kAutoUpdateCaption = "自动升级";
inline constexpr const char* kDialogLabel = "正在下载更新文件：";
inline constexpr const char* kCancelButton = "取消";
inline constexpr const char* kWindowTitle = "Mendfast";

inline constexpr const char* kDownloadingPrefix = "正在下载更新文件: ";
inline constexpr const char* kInstalling = "下载完毕，正在更新，请稍候...";
inline constexpr const char* kRetryQuestion = "由于网络故障，下载文件失败，是否重试？";
inline constexpr const char* kDone = "程序升级完毕，单击确定退出程序。";
inline constexpr const char* kFailed = "程序升级失败，请稍后再试。";
inline constexpr const char* kConfirmCancel = "退出程序将会中断自动升级，是否确定退出？";
inline constexpr const char* kMainStillRunning = "Quillo正在运行，请先退出，然后再进行升级！";

// Refusals: each is shown after kFailed's caption with the reason on its own line.
inline constexpr const char* kNoTrustedKey =
    "未配置升级签名公钥（环境变量 QUILLO_UPDATE_PUBKEY 或配置目录下的 quillo/update-key.pub），"
    "无法验证更新，未安装任何文件。";
inline constexpr const char* kBadTrustedKey = "升级签名公钥无法读取，无法验证更新，未安装任何文件。";
inline constexpr const char* kBadSignature = "升级目录的签名缺失或无效，未安装任何文件。";
inline constexpr const char* kCatalogEmpty = "升级目录文件是空的，未安装任何文件。";
inline constexpr const char* kCatalogTooLarge = "升级目录文件过大（超过 1 MB），未安装任何文件。";
inline constexpr const char* kCatalogUnreadable = "升级目录不是有效的 XML，未安装任何文件。";
inline constexpr const char* kBadCatalog = "升级目录含有不安全或无效的内容，未安装任何文件。";
inline constexpr const char* kBadDownloadBase = "下载地址无效（只支持 http 和 https），未安装任何文件。";
inline constexpr const char* kFolderNotWritable =
    "程序目录不可写，无法在此安装升级（系统范围的安装请用软件包管理器升级）：";
inline constexpr const char* kSystemWideInstall =
    "本程序是系统范围的安装，请用软件包管理器升级（例如 apt），未安装任何文件。";
inline constexpr const char* kVerifyFailed =
    "下载的文件与升级目录不符（大小或 SHA-256 校验失败），未安装任何文件：";
inline constexpr const char* kDownloadFailed = "下载失败，未安装任何文件：";
inline constexpr const char* kInsecureRedirect =
    "服务器把下载从 https 转向了不加密的 http，为安全起见已拒绝，未安装任何文件：";
// What a failed install left, each followed by the file and the reason.
inline constexpr const char* kInstallFailed = "安装更新文件失败，已恢复原有文件：";
inline constexpr const char* kInstallFailedUntouched = "安装更新文件失败，未安装任何文件：";
inline constexpr const char* kInstallUnfinished = "安装更新文件失败，程序下次启动时将完成或撤销这次安装：";
inline constexpr const char* kInstallBlocked = "程序目录中有一次未完成的升级，未安装任何文件：";
// Shown once when a start finds an unfinished update that it cannot finish or undo.
inline constexpr const char* kUnsettledUpdate =
    "上次升级未能完成，程序目录中新旧文件混杂，无法自动恢复，请重新升级或重新安装Quillo。";
inline constexpr const char* kCatalogFolderMissing = "升级目录所在的文件夹不存在，未安装任何文件：";
inline constexpr const char* kCatalogNoFiles = "升级目录没有列出任何文件，未安装任何文件。";
inline constexpr const char* kNoFilesElement = "目录中没有 files 条目";
inline constexpr const char* kFirstEntryNameless = "第一个 files 条目的 Name 为空";
inline constexpr const char* kEntriesAfterNameless =
    "升级目录中有 files 条目的 Name 为空，其后列出的文件无法安装，未安装任何文件。";
inline constexpr const char* kTempFolderFailed = "无法创建临时下载目录，未安装任何文件。";

}  // namespace updater::texts

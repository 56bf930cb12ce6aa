// mendfast: installs a signed release of Quillo and starts it again.
#include "updater/DownloadFolder.h"
#include "updater/MainInstance.h"
#include "updater/ProgramFolder.h"
#include "updater/QtPrompter.h"
#include "updater/TrustedKey.h"
#include "updater/UpdateDialog.h"
#include "updater/UpdaterStartup.h"
#include "updater/UpdaterTexts.h"
#include "updater/WebHttpFetcher.h"

#include <QApplication>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace updater;
    // Taken before Qt removes its own options from argv.
    std::vector<std::string> args(argv, argv + argc);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(texts::kWindowTitle));

    QtPrompter screenPrompter;
    std::unique_ptr<Prompter> scripted = MakeScriptedPrompterFromEnvironment();
    Prompter& prompter = scripted ? *scripted : screenPrompter;

    StartupSettings settings;
    settings.args = std::move(args);
    settings.programFolder = RunningProgramFolder();
    settings.key = LoadTrustedKey();
    settings.lockPath = MainInstanceLockPath();
    settings.presenceLockPath = UpdaterPresenceLockPath();
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp == '/') {
        settings.tempRoot = tmp;
    }
    StartupResult start = PrepareUpdate(settings, prompter);
    if (start.outcome != StartupOutcome::proceed) {
        return 0;
    }

#ifdef MENDFAST_TEST_STOP_IN_COMMIT
    // The tests' build only (never installed): QUILLO_TEST_STOP_IN_COMMIT=N stops the updater
    // (SIGSTOP) right after the N-th rename of the install's commit, so that a test can kill it there.
    if (const char* stopAt = std::getenv("QUILLO_TEST_STOP_IN_COMMIT");
        stopAt != nullptr && *stopAt != '\0') {
        const std::size_t count = std::strtoul(stopAt, nullptr, 10);
        start.plan.commitProbe = [count](CommitMoment moment, std::size_t renamed) {
            if (moment == CommitMoment::renamed && renamed == count) {
                std::raise(SIGSTOP);
            }
            return true;
        };
    }
#endif
    const UpdatePlan& plan = start.plan;
    WebHttpFetcher fetcher;
    JobResult result;
    {
        UpdateDialog dialog(prompter);
        dialog.Start([&](UpdateView& view, const std::atomic<bool>& cancel) {
            return RunUpdateJob(plan, fetcher, view, cancel);
        });
        dialog.exec();
        result = dialog.Result();
    }
    if (result.kind == JobResult::Kind::installed) {
        RestartMainProgram(plan.programFolder);
    }
    // Only what this run downloaded goes; a file the user put into the folder keeps it.
    RemoveDownloadFolder(plan.downloadFolder);
    return 0;
}

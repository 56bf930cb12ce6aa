// Loading the WebEngine module on first use.
#include "webpages/BrowserFactory.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "app/Log.h"
#include "app/ProgramFolder.h"

// Exported by Qt's GUI library (declared in its private headers).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

constexpr const char* kModuleName = "libquillo_browser.so";

BrowserFactory& Override() {
    static BrowserFactory factory;
    return factory;
}

struct ModuleState {
    bool tried = false;
    CreateBrowserViewFunction create = nullptr;
    std::string problem;
};

ModuleState& Module() {
    static ModuleState state;
    return state;
}

// In the program folder, beside the program.
QStringList ModuleCandidates() {
    return {QString::fromStdString(ProgramFolderPath(kModuleName))};
}

// The engine composes pages over an OpenGL context shared application-wide and dereferences it
// unchecked. Qt makes that context at start only when asked before the application object exists,
// which would put the GL drivers' start-up time and memory into every start for a page that may
// never show; so it is made here, right before the engine loads. Qt's own modules set it through
// the same exported function.
void ProvideSharedGlContext() {
    if (QOpenGLContext::globalShareContext() != nullptr) {
        return;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (context->create()) {
        qt_gl_set_global_share_context(context);
        return;
    }
    delete context;
    // No OpenGL here (the offscreen platform, a display without GLX): the engine composes in
    // software.
    LogInfo("CreateBrowserView()", "no OpenGL context: the embedded browser draws in software");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
}

// The engine's processes kept as few as it allows: every page in one renderer process, the GPU work
// on a thread of the program instead of a process of its own, and no shader cache on disk (the
// profile keeps its cache and cookies in memory already). Flags the user set come first and stay.
void LimitBrowserProcesses() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* flag :
         {"--renderer-process-limit=1", "--in-process-gpu", "--disable-gpu-shader-disk-cache"}) {
        const QByteArray name = QByteArray(flag).split('=').first();
        if (!flags.contains(name)) {
            flags += (flags.isEmpty() ? "" : " ") + QByteArray(flag);
        }
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

CreateBrowserViewFunction LoadModule() {
    ModuleState& state = Module();
    if (state.tried) {
        return state.create;
    }
    state.tried = true;
    if (BrowserSandboxMustBeOff(geteuid()) && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        LogInfo("CreateBrowserView()", "running as root: the embedded browser's sandbox is off");
    }
    LimitBrowserProcesses();
    ProvideSharedGlContext();
    for (const QString& path : ModuleCandidates()) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        QLibrary library(path);
        // The engine stays loaded for the rest of the run: its views live until exit.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            state.problem = library.errorString().toStdString();
            continue;
        }
        state.create = reinterpret_cast<CreateBrowserViewFunction>(library.resolve(kCreateBrowserViewSymbol));
        if (state.create != nullptr) {
            state.problem.clear();
            return state.create;
        }
        state.problem = path.toStdString() + " has no " + kCreateBrowserViewSymbol;
    }
    if (state.problem.empty()) {
        state.problem = std::string(kModuleName) + " was not found beside the program";
    }
    LogError("CreateBrowserView()", "no embedded browser: " + state.problem);
    return nullptr;
}

}  // namespace

bool BrowserSandboxMustBeOff(unsigned effectiveUid) {
    return effectiveUid == 0;
}

std::unique_ptr<BrowserView> CreateBrowserView(QWidget* parent, const BrowserPolicy& policy) {
    if (Override()) {
        return Override()(parent, policy);
    }
    CreateBrowserViewFunction create = LoadModule();
    if (create == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<BrowserView>(create(parent, &policy));
}

void SetBrowserFactory(BrowserFactory factory) {
    Override() = std::move(factory);
}

bool IsBrowserModuleLoaded() {
    return Module().create != nullptr;
}

std::string BrowserUnavailableReason() {
    return Module().problem;
}

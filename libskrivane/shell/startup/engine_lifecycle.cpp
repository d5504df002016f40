#include "shell/startup/engine_lifecycle.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/socket.h>
#include <wx/thread.h>
#include <wx/window.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "canvas/DrawGLContext.h"
#include "marking/ExternalIOLib.h"
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/files/userFile.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"
#include "settings/language_settings.h"
#include "model/accounts/user_accounts.h"
#include "shell/interface/guardedCall.h"
#include "model/result_callback.h"
#include "shell/startup/branding.h"
#include "shell/startup/elementPluginStartup.h"
#include "shell/startup/importLink.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/MainWin.h"

namespace {

// Ids of the two thread events of the engine's own application.
const int ID_ENGINE_START = wxID_HIGHEST + 3101;
const int ID_ENGINE_EXIT = wxID_HIGHEST + 3102;

std::atomic<bool> startupDone{false};
std::atomic<int> startupResult{1};
std::atomic<int> userInterfaceKind{0};

// Serialises the start of the own GUI thread and the shutdown.
std::mutex engineStartLock;

// An exit that runs, and the thread that runs it: the exported calls that
// come meanwhile wait for its end (waitForRunningExit).
std::mutex exitGateLock;
std::condition_variable exitGateOpened;
bool exitRunning = false;
std::thread::id exitThread;

// Holds the gate closed for the life of one exit.
class exitGate {
  public:
    exitGate() {
        std::unique_lock<std::mutex> lock(exitGateLock);
        // A second exit from another thread waits for the first and then
        // finds nothing left to end.
        exitGateOpened.wait(lock, [] { return !exitRunning || exitThread == std::this_thread::get_id(); });
        m_outer = exitRunning;
        exitRunning = true;
        exitThread = std::this_thread::get_id();
    }
    ~exitGate() {
        if (m_outer) return;
        {
            std::lock_guard<std::mutex> lock(exitGateLock);
            exitRunning = false;
            exitThread = std::thread::id();
        }
        exitGateOpened.notify_all();
    }
    exitGate(const exitGate &) = delete;
    exitGate &operator=(const exitGate &) = delete;

  private:
    bool m_outer = false;  // an exit called inside the running one
};

// Created by the start-up in the thread of the event loop, released there.
std::unique_ptr<wxLocale> engineLocale;

// Held by the start-up and released by the exit beside the project block.
ruvoMutex *mainProjectMutex = nullptr;

class MyDllApp;

// The engine's own GUI thread. Flags are atomics because the host thread
// polls them while the GUI thread changes them.
struct ownGuiThread {
    ruvoThread *thread = nullptr;
    // A thread that the exit could not wait for (the exit ran inside it): it
    // leaves on its own and is gathered by the next start or exit.
    ruvoThread *pendingJoin = nullptr;
    // Sent whenever the thread's state moves on (main loop entered, start-up
    // sequence ended, thread ended): a start waits on it for the event
    // itself, however slowly the machine gets there.
    ruvoSignal *stateChanged = nullptr;
    std::atomic<MyDllApp *> app{nullptr};
    std::atomic<bool> loopRunning{false};
    std::atomic<bool> finished{true};
    std::atomic<std::thread::id> id{};
} gui;

// Guards gui.app against its deletion at the end of the GUI thread: posting
// to the application happens under it, and the application clears gui.app
// under it before it goes.
std::mutex appLock;

// Hands fn the engine's own application under appLock; false without one.
bool withEngineApp(const std::function<void(MyDllApp *)> &fn) {
    std::lock_guard<std::mutex> lock(appLock);
    MyDllApp *app = gui.app.load();
    if (!app) return false;
    fn(app);
    return true;
}

// The plain application of the host-window start mode.
wxApp *hostWindowApp = nullptr;

// Hosts poll skrv_is_active from any thread while a start or an exit runs in
// another. What it reads that a start or exit changes (the init record,
// hostWindowApp, whether an own GUI thread of ours exists, and through it
// whether wxWidgets' application pointer may change now) is changed under
// this lock, and read under it. It is taken last and held briefly.
std::mutex activeStateLock;
// An own GUI thread exists and has not been joined: its wxWidgets sets and
// clears the application pointer without our lock, so while it lives the
// answer comes from its loop flag only.
bool ownGuiThreadAlive = false;

bool inEngineThread() { return gui.app.load() && std::this_thread::get_id() == gui.id.load(); }

// What a hidden message box would have said goes to the debug log.
void messageBoxToLog(int level, const char *text) { writeLog(level, "%s", text); }

bool isProcessMainThread() { return getpid() == static_cast<pid_t>(syscall(SYS_gettid)); }

void initSockets() {
    if (!wxSocketBase::IsInitialized()) wxSocketBase::Initialize();
}

class MyDllApp : public wxApp {
  public:
    MyDllApp() {
        Bind(wxEVT_THREAD, &MyDllApp::onStartupRequest, this, ID_ENGINE_START);
        Bind(wxEVT_THREAD, &MyDllApp::onExitRequest, this, ID_ENGINE_EXIT);
        Bind(wxEVT_IDLE, &MyDllApp::onIdleForExit, this);
        // The engine's loop ends by the exit event or a close of its frame,
        // not because some dialog was the last window.
        SetExitOnFrameDelete(false);
    }

    // The exit comes after the shutdown has ended every window; a modal loop
    // still running then (a mark dialog's) is ended first, and the main
    // loop once that loop has returned: an exit of the main loop from
    // inside a modal loop would end the modal loop in its place.
    void onExitRequest(wxThreadEvent &) {
        exitPending = true;
        endLoopsForExit();
    }
    void onIdleForExit(wxIdleEvent &event) {
        event.Skip();
        if (exitPending) endLoopsForExit();
    }
    void endLoopsForExit() {
        wxEventLoopBase *active = wxEventLoopBase::GetActive();
        if (active && active != GetMainLoop()) {
            active->ScheduleExit(wxID_CANCEL);
            return;  // the next idle time in the outer loop goes on
        }
        exitPending = false;
        ExitMainLoop();
    }
    bool exitPending = false;

    bool OnInit() override { return true; }

    void OnEventLoopEnter(wxEventLoopBase *loop) override {
        wxApp::OnEventLoopEnter(loop);
        if (loop && loop->IsMain()) {
            gui.loopRunning = true;
            ruvo_thread_signal_send(gui.stateChanged);
        }
    }

    void OnEventLoopExit(wxEventLoopBase *loop) override {
        if (loop && loop->IsMain()) gui.loopRunning = false;
        wxApp::OnEventLoopExit(loop);
    }

    int OnExit() override {
        {
            std::lock_guard<std::mutex> lock(appLock);
            gui.app = nullptr;
        }
        engineLocale.reset();
        return wxApp::OnExit();
    }

  private:
    void onStartupRequest(wxThreadEvent &) {
        if (runStartup() != RUVO_OK) ExitMainLoop();
        initSockets();
    }
};

int guiThreadMain(void *) {
    gui.id = std::this_thread::get_id();
    MyDllApp *app = new MyDllApp;
    wxApp::SetInstance(app);
    gui.app = app;
    static char name[] = "libskrivane";
    char *argv[] = {name, nullptr};
    int argc = 1;
    const int rc = wxEntry(argc, argv);  // deletes the application when it ends
    {
        std::lock_guard<std::mutex> lock(appLock);
        gui.app = nullptr;
    }
    gui.loopRunning = false;
    gui.finished = true;
    ruvo_thread_signal_send(gui.stateChanged);
    return rc == 0 ? 1 : 0;
}

void joinGuiThread() {
    const bool self = std::this_thread::get_id() == gui.id.load();
    if (gui.pendingJoin && !self) {
        ruvo_thread_join(gui.pendingJoin, nullptr);
        ruvo_thread_release(gui.pendingJoin);
        gui.pendingJoin = nullptr;
        std::lock_guard<std::mutex> lock(activeStateLock);
        ownGuiThreadAlive = gui.thread != nullptr;
    }
    if (!gui.thread) return;
    if (self) {
        gui.pendingJoin = gui.thread;  // cannot wait for ourselves
    } else {
        ruvo_thread_join(gui.thread, nullptr);
        ruvo_thread_release(gui.thread);
        std::lock_guard<std::mutex> lock(activeStateLock);
        ownGuiThreadAlive = gui.pendingJoin != nullptr;
    }
    gui.thread = nullptr;
    if (engineInitPtr) engineInitPtr->guiThread = nullptr;
}

// Gathers a thread the exit could not wait for when the library goes (a
// running engine that a host never ended is left alone).
struct pendingJoinGuard {
    ~pendingJoinGuard() {
        if (gui.pendingJoin && std::this_thread::get_id() != gui.id.load()) {
            ruvo_thread_join(gui.pendingJoin, nullptr);
            ruvo_thread_release(gui.pendingJoin);
            gui.pendingJoin = nullptr;
        }
    }
} pendingJoinAtUnload;

// An own GUI thread whose main loop has ended (its frame was closed, or the
// exit ran inside it) may still be taking wxWidgets down, its application
// not yet gone: a start must not take that application for a live one and
// run beside it in the host's thread. It is gathered first.
void gatherEndedGuiThread() {
    std::lock_guard<std::mutex> lock(engineStartLock);
    if (!gui.loopRunning) joinGuiThread();
}

// A call handed to the GUI thread that the caller takes back when the loop
// ends before the call ran.
struct relayedCall {
    std::mutex lock;
    bool started = false;
    bool cancelled = false;
    std::atomic<bool> done{false};
};

// A loop of the own GUI thread that has ended by itself (its frame was
// closed) is still taking wxWidgets down in that thread: work that would
// have run there runs in the caller, and only after that.
void waitForEndedLoop() {
    if (std::this_thread::get_id() == gui.id.load()) return;
    while ((gui.thread || gui.pendingJoin) && !gui.loopRunning && !gui.finished) ruvo_util_thread_sleep(5);
}

// How long a start waits for the new GUI thread's main loop. The loop comes
// as soon as wxWidgets is up, which on a loaded or slow machine may take many
// seconds; the limit only keeps a thread that hangs in its set-up from
// holding the host for ever. A thread that ends without a loop (no display)
// is reported at once.
constexpr int kLoopStartLimitMs = 60000;

// Waits on the GUI thread's state signal until done() holds; false when the
// limit (ms, -1 for none) passed first. A send that another waiter took, or
// one left over from an earlier state, costs at most one step.
bool waitForGuiState(const std::function<bool()> &done, int limitMs) {
    constexpr int kStepMs = 100;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (limitMs >= 0 && std::chrono::steady_clock::now() >= end) return false;
        ruvo_thread_signal_wait(gui.stateChanged, kStepMs);
    }
    return true;
}

int startInOwnThread(engineInitData *init) {
    std::lock_guard<std::mutex> lock(engineStartLock);
    if (!gui.stateChanged) gui.stateChanged = ruvo_thread_signal_create();
    if (!gui.stateChanged) return RUVO_ERROR_NO_MEMORY;
    // A thread whose loop ended by a frame close, or one the exit ran inside,
    // must be gone before wxWidgets starts again.
    joinGuiThread();
    gui.finished = false;
    gui.loopRunning = false;
    {
        std::lock_guard<std::mutex> lock(activeStateLock);
        ownGuiThreadAlive = true;
    }
    gui.thread = ruvo_thread_create(guiThreadMain, nullptr);
    if (!gui.thread) {
        gui.finished = true;
        std::lock_guard<std::mutex> lock(activeStateLock);
        ownGuiThreadAlive = false;
        return RUVO_ERROR_NO_MEMORY;
    }
    init->guiThread = gui.thread;
    waitForGuiState([] { return gui.loopRunning || gui.finished; }, kLoopStartLimitMs);
    if (!gui.loopRunning) {
        if (gui.finished) joinGuiThread();
        return RUVO_ERROR_NO_RESOURCES;
    }
    withEngineApp([](MyDllApp *app) { wxQueueEvent(app, new wxThreadEvent(wxEVT_THREAD, ID_ENGINE_START)); });
    // No limit here: the sequence may wait for the user (the language
    // question, message boxes), and it ends on every way out or ends the loop.
    waitForGuiState([] { return startupDone || gui.finished; }, -1);
    // The host learns the start-up's own result; after a failure the GUI
    // thread has left its loop and is gathered here.
    const int rc = startupDone ? startupResult.load() : RUVO_ERROR_UNDEFINED;
    if (rc != RUVO_OK) joinGuiThread();
    return rc;
}

int startInHostWindow(engineInitData *init) {
    {
        std::lock_guard<std::mutex> lock(activeStateLock);
        hostWindowApp = new wxApp;
        wxApp::SetInstance(hostWindowApp);
    }
    static char name[] = "SkrivaneX";
    char *argv[] = {name, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv)) {  // deletes the application on failure
        std::lock_guard<std::mutex> lock(activeStateLock);
        hostWindowApp = nullptr;
        return RUVO_ERROR_NO_RESOURCES;
    }
    hostWindowApp->CallOnInit();
    wxInitAllImageHandlers();
    init->showUI &= ~static_cast<uint32_t>(SHOWUI_MENU_BAR);
    return runStartup();
}

// The project block and the main project mutex. A further start of a running
// engine empties the block it already has, so that pointers to it stay valid
// and nothing of the previous start is left over.
int createProjectBlock() {
    if (projectDataPtr) {
        releaseProjectData(projectDataPtr);
        std::memset(projectDataPtr, 0, sizeof(projectData));
    } else {
        projectDataPtr = allocProjectData();
    }
    if (!mainProjectMutex) mainProjectMutex = ruvo_thread_mutex_create();
    // The new project has nothing to save: what the previous start changed
    // and never saved went with it, and must not make Quit ask about it.
    markProjectSaved();
    return projectDataPtr && mainProjectMutex ? RUVO_OK : RUVO_ERROR_NO_MEMORY;
}

void releaseProjectBlock() {
    if (projectDataPtr) {
        DrawGLContext::forgetProject(projectDataPtr);
        releaseProjectData(projectDataPtr);
        freeProjectData(projectDataPtr);
        projectDataPtr = nullptr;
    }
    ruvo_thread_mutex_release(mainProjectMutex);
    mainProjectMutex = nullptr;
}

// A first start (no machine-settings file) asks for the language, when
// message boxes are allowed; the host's splash window must not hide it.
void askLanguageOnFirstStart(engineInitData *init) {
    if (init->splashScreen) {
        init->splashScreen->Destroy();
        init->splashScreen = nullptr;
    }
    resourceBundle->loadFile(joinPath(joinPath(engineLibraryDir(), "translations"), "skrivcore"), wxString());
    DlgLanguageSettings dialog(init->customParent, projectDataPtr, init);
    dialog.ShowModal();
}

int runStartupSteps() {
    // What the start event reports is what this start built.
    userInterfaceKind = 0;
    engineInitData *init = engineInitPtr;
    if (!init) return RUVO_ERROR_NO_MEMORY;
    if (!engineLocale) {
        wxLogNull quiet;
        engineLocale = std::make_unique<wxLocale>();
        engineLocale->Init(wxLANGUAGE_DEFAULT);
    }
    if (isProcessMainThread()) initSockets();
    if (init->debugLog) {
        wxLog::EnableLogging(true);
    } else {
        wxLog::EnableLogging(false);
        wxLog::SetLogLevel(0);
    }
    wxInitAllImageHandlers();
    ruvoMessageBoxSetLogSink(&messageBoxToLog);
    // Number fields say in the user's language why they refused a value.
    ruvoFloatCtrl::SetTranslator(&translate);
    if (!init->hostWindow) loadOemBranding(init);

    if (createProjectBlock() != RUVO_OK) return RUVO_ERROR_NO_MEMORY;
    delete resourceBundle;
    resourceBundle = new (std::nothrow) ruvoResourceBundle();
    if (!resourceBundle) return RUVO_ERROR_NO_MEMORY;

    if (!loadMachineSettings(&projectDataPtr->machine, true) && isMessageBoxEnabled(init))
        askLanguageOnFirstStart(init);
    const wxString language =
        !init->machineLocale.empty() ? init->machineLocale : getLanguageCode(projectDataPtr->machine);
    loadTranslations(language.Left(12));

    delete userList;
    currentUser = nullptr;
    userList = new UserList;
    initUserPrivileges();
    userPrivilegeInfo.userManagementEnabled = readUserFile();

    const int rc = initProjectData(init, projectDataPtr);
    if (rc != RUVO_OK) return rc;
    connectImporters();

    userInterfaceKind = buildEngineUserInterface(init);
    applyUndoSwitch(init);
    if (init->splashScreen) {
        init->splashScreen->Close(true);
        init->splashScreen = nullptr;
    }
    createFactoryLinks(init);
    const bool projectLoaded = !init->projFilePath.empty() && loadStartupProject(init) == RUVO_OK;
    if (!init->projFilePath.empty() && !projectLoaded && init->customOperation == 1) return RUVO_ERROR_UNDEFINED;
    applyStartupDefaults(init, projectLoaded);
    postStartupCommands(init);
    openDevicesIfConfigured(init);
    return RUVO_OK;
}

// Everything of the shutdown that touches windows or the event loop's objects.
void shutdownInLoopThread() {
    stopMarkingAndDevices();
    const bool frame = hasMainFrame();
    deleteEngineUserInterface();
    if (!frame) {
        writeLog(3, "Application exit");
        closeLog();
    }
    ruvoMessageBoxSetLogSink(nullptr);
    ruvoFloatCtrl::SetTranslator(nullptr);
    deleteFactoryLinks();
    engineLocale.reset();
}

}  // namespace

void clearStartupDone() { startupDone = false; }

bool isEngineRunning() { return startupDone && startupResult == RUVO_OK && isEngineActive(); }

int runStartup() {
    const int rc = guardedCall(runStartupSteps);
    startupResult = rc;
    // A failed start in the engine's own thread ends its loop, and the frame
    // goes with it: the host is left without a window.
    if (rc != RUVO_OK && inEngineThread()) userInterfaceKind = 0;
    // The host hears of the start before its start call returns.
    callResultCallback(SKRV_EVENT_ENGINE_STARTED, rc, userInterfaceKind, 0, 0, 0.0, nullptr);
    startupDone = true;
    ruvo_thread_signal_send(gui.stateChanged);  // a start in the host's thread waits for it
    return rc;
}

void runInEngineThread(const std::function<void()> &fn) {
    if (inEngineThread()) {
        fn();
        return;
    }
    if (!gui.app.load() || !gui.loopRunning) {
        waitForEndedLoop();
        fn();
        return;
    }
    auto call = std::make_shared<relayedCall>();
    const bool posted = withEngineApp([call, fn](MyDllApp *app) {
        app->CallAfter([call, fn] {
            {
                std::lock_guard<std::mutex> lock(call->lock);
                if (call->cancelled) return;
                call->started = true;
            }
            fn();
            call->done = true;
        });
    });
    if (!posted) {
        fn();
        return;
    }
    while (!call->done) {
        if (!gui.loopRunning) {
            std::unique_lock<std::mutex> lock(call->lock);
            if (!call->started) {
                call->cancelled = true;
                lock.unlock();
                waitForEndedLoop();
                fn();
                return;
            }
        }
        ruvo_util_thread_sleep(2);
    }
}

bool isEngineEventThread() {
    if (gui.app.load()) return inEngineThread();
    return wxApp::GetInstance() && wxThread::IsMain();
}

bool postToEngineThread(std::function<void()> fn) {
    if (gui.app.load()) {
        if (!gui.loopRunning) return false;
        return withEngineApp([&fn](MyDllApp *app) { app->CallAfter(std::move(fn)); });
    }
    // A wxWidgets host: its own loop carries the engine while it runs.
    wxAppConsole *app = wxApp::GetInstance();
    if (!engineInitPtr || !app || !app->IsMainLoopRunning()) return false;
    app->CallAfter(std::move(fn));
    return true;
}

int launchEngine() {
    engineInitData *init = engineInitPtr;
    if (gui.app.load() && (gui.loopRunning || inEngineThread())) {
        // A further start of the running engine: its sequence runs again in
        // the engine's own thread, never in the host's.
        int rc = RUVO_OK;
        runInEngineThread([&rc] { rc = runStartup(); });
        return rc;
    }
    gatherEndedGuiThread();
    if (hostWindowApp || wxApp::GetInstance()) return runStartup();
    if (init->hostWindow) return startInHostWindow(init);
    return startInOwnThread(init);
}

void waitForRunningExit() {
    std::unique_lock<std::mutex> lock(exitGateLock);
    if (!exitRunning || exitThread == std::this_thread::get_id()) return;
    lock.unlock();
    if (isEngineEventThread()) return;
    lock.lock();
    exitGateOpened.wait(lock, [] { return !exitRunning; });
}

void shutdownEngine() {
    exitGate gate;
    startupDone = false;
    setResultCallback(nullptr);
    setResultCallback2(nullptr);
    waitForEndedLoop();
    if (gui.app.load()) {
        runInEngineThread(shutdownInLoopThread);
    } else {
        shutdownInLoopThread();
        if (hostWindowApp) {
            hostWindowApp->OnExit();
            wxEntryCleanup();  // deletes the application and clears the instance
            std::lock_guard<std::mutex> lock(activeStateLock);
            hostWindowApp = nullptr;
        }
    }
    if (engineInitPtr) engineInitPtr->showUI &= ~static_cast<uint32_t>(SHOWUI_MESSAGE_BOXES);
    {
        std::lock_guard<std::mutex> lock(engineStartLock);
        withEngineApp([](MyDllApp *app) {
            ruvoMessageBoxSetClosing(true);
            wxQueueEvent(app, new wxThreadEvent(wxEVT_THREAD, ID_ENGINE_EXIT));
        });
        joinGuiThread();
    }
    delete resourceBundle;
    resourceBundle = nullptr;
    delete userList;
    userList = nullptr;
    currentUser = nullptr;
    releaseProjectBlock();
    // The project's elements are gone: their libraries may go now; the
    // devices were closed by the shutdown above.
    releaseEngineElementPlugins();
    releaseDevicePlugins();
    {
        std::lock_guard<std::mutex> lock(activeStateLock);
        delete engineInitPtr;
        engineInitPtr = nullptr;
    }
    userInterfaceKind = 0;
}

bool ensureEngineInitRecord() {
    std::lock_guard<std::mutex> lock(activeStateLock);
    if (!engineInitPtr) engineInitPtr = new (std::nothrow) engineInitData;
    return engineInitPtr != nullptr;
}

bool isEngineActive() {
    std::lock_guard<std::mutex> lock(activeStateLock);
    if (ownGuiThreadAlive) return gui.loopRunning;
    if (hostWindowApp) return startupDone;
    // In a wxWidgets host the host's loop outlives the engine: after the
    // exit (no record) the engine is not active, whatever the host does.
    if (!engineInitPtr) return false;
    wxAppConsole *app = wxApp::GetInstance();
    return app && app->IsMainLoopRunning();
}

void endEngineFromFrame() {
    callResultCallback(SKRV_EVENT_ENGINE_ENDED, 1, 0, 0, 0, 0.0, nullptr);
    if (withEngineApp([](MyDllApp *app) { app->ExitMainLoop(); })) return;
    if (engineInitPtr && engineInitPtr->hostApp) engineInitPtr->hostApp->ExitMainLoop();
}

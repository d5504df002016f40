// The host-window start mode: a GTK host (GTK reached through dlopen, no
// wxWidgets of its own) gives the engine a container widget.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/panel.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "model/machineSettings.h"
#include "model/engine_init_data.h"
#include "shell/startup/host_window.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "skrivane.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

// Plays a GTK program that hosts the engine: the GTK functions are looked up at run time, one
// top-level window is made, and the engine is started and ended in it twice. load() must succeed
// before any of the other pointers is called, since they stay null until then.
struct gtkHost {
    void *lib = nullptr;
    int (*initCheck)(int *, char ***) = nullptr;
    void *(*windowNew)(int) = nullptr;
    void (*showAll)(void *) = nullptr;
    void (*destroy)(void *) = nullptr;
    bool load() {
        lib = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!lib) return false;
        initCheck = reinterpret_cast<int (*)(int *, char ***)>(dlsym(lib, "gtk_init_check"));
        windowNew = reinterpret_cast<void *(*)(int)>(dlsym(lib, "gtk_window_new"));
        showAll = reinterpret_cast<void (*)(void *)>(dlsym(lib, "gtk_widget_show_all"));
        destroy = reinterpret_cast<void (*)(void *)>(dlsym(lib, "gtk_widget_destroy"));
        // The && order matters: initCheck is called only once all four lookups are known to be
        // non-null. gtk_init_check returns 0 when no display can be opened, where gtk_init would
        // end the process.
        return initCheck && windowNew && showAll && destroy && initCheck(nullptr, nullptr);
    }
} gtk;

TEST(HostWindow, StartsInTheCallersThreadAndAdoptsTheContainer) {
    const fs::path home = fs::path(skrvtest::outDir("host_window")) / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // Machine settings of an earlier start: no first-start language question.
    machineSettings settings;
    resetMachineSettings(&settings);
    // The struct's raw bytes are the file's content. It has to be there before the first start,
    // because 0xFF below includes the 0x80 bit.
    std::ofstream(home / ".skrvui", std::ios::binary)
        .write(reinterpret_cast<const char *>(&settings), sizeof(settings));
    ASSERT_TRUE(gtk.load());
    void *hostWindow = gtk.windowNew(0);
    gtk.showAll(hostWindow);
    // Both rounds use the same window, so the first exit must leave the host's widget usable.
    for (int round = 0; round < 2; ++round) {
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0xFF, "InitSetHWND", hostWindow, NULL), 1);
        ASSERT_NE(wxTheApp, nullptr);
        EXPECT_EQ(wxTheApp->GetAppName(), "SkrivaneX");
        EXPECT_TRUE(wxThread::IsMain());  // wxWidgets runs in the host's own thread
        // 0xFF was passed with bit 0x10 set (0xFF & 0x10 = 0x10), so a zero here means the start
        // cleared it.
        EXPECT_EQ(engineInitPtr->showUI & 0x10, 0u);
        EXPECT_EQ(skrv_is_active(), 1);
        // The working surface lives in the host's window; there is no frame of its own.
        EXPECT_EQ(mainWindowPtr, nullptr);
        ASSERT_NE(switcherPtr, nullptr);
        ASSERT_NE(shellLayout.host, nullptr);
        EXPECT_NE(shellLayout.notebook, nullptr);
        wxWindow *adopted = adoptHostContainer(hostWindow);
        ASSERT_NE(adopted, nullptr);
        auto *panel = new wxPanel(adopted);
        EXPECT_EQ(panel->GetParent(), adopted);
        // Deleting the wrapper also deletes its child panel; this comes before the exit, while
        // wxWidgets is still up.
        delete adopted;
        skrv_exit_if();
        EXPECT_EQ(wxTheApp, nullptr);
        EXPECT_EQ(skrv_is_active(), 0);
    }
    EXPECT_EQ(adoptHostContainer(nullptr), nullptr);
    gtk.destroy(hostWindow);
}

}  // namespace

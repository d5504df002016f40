// A host that only dlopens the engine library and calls its exported
// functions, with a home of its own for the engine's files (removed at the
// end unless SKRV_BENCH_KEEP is set, to look into the log).
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

struct plainHost {
    typedef int (*initFn)(int *, ...);
    typedef int (*voidFn)(void);
    typedef int (*idFn)(int);
    typedef unsigned char (*finishedFn)(void);

    initFn init = nullptr;
    voidFn exit = nullptr;
    voidFn isActive = nullptr;
    idFn uiCmd = nullptr;
    finishedFn finished = nullptr;
    std::filesystem::path home;

    // The engine needs a display even when it shows no window.
    static bool hasDisplay() {
        const char *display = std::getenv("DISPLAY");
        return display && *display;
    }

    // False when the library or one of its functions is missing.
    bool load(const std::string &name) {
        void *h = dlopen(SKRIVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!h) return false;
        init = reinterpret_cast<initFn>(dlsym(h, "skrv_init_if"));
        exit = reinterpret_cast<voidFn>(dlsym(h, "skrv_exit_if"));
        isActive = reinterpret_cast<voidFn>(dlsym(h, "skrv_is_active"));
        uiCmd = reinterpret_cast<idFn>(dlsym(h, "skrv_exec_ui_cmd"));
        finished = reinterpret_cast<finishedFn>(dlsym(h, "skrv_is_marking_finished"));
        if (!init || !exit || !isActive || !uiCmd || !finished) return false;
        home = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        std::ofstream(home / ".skrvui").close();  // not a first start
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        return true;
    }
    ~plainHost() {
        std::error_code ec;
        if (!home.empty() && !std::getenv("SKRV_BENCH_KEEP")) std::filesystem::remove_all(home, ec);
    }
};

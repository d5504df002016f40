// What the plain-host tests share: the engine's exported functions looked up
// in a library loaded with dlopen (nothing else of the engine is linked), a
// fresh home and simulator folder per test, and the simulated devices' log
// read back line by line.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace chost {

namespace fs = std::filesystem;

typedef int (*initFn)(int *, ...);
typedef int (*createFn)(unsigned *, ...);
typedef int (*voidFn)(void);
typedef int (*idFn)(int);
typedef unsigned char (*finishedFn)(void);
typedef int (*nameFn)(int, char *, int);
typedef int (*uidAtFn)(int, int *);

// The exported functions the host tests call; each null when missing.
struct engineLib {
    void *handle = nullptr;
    initFn init = nullptr;
    voidFn exit = nullptr;
    voidFn active = nullptr;
    initFn exec = nullptr;
    createFn create = nullptr;
    idFn uiCmd = nullptr;
    idFn menuFct = nullptr;
    finishedFn finished = nullptr;
    nameFn listNames = nullptr;
    uidAtFn listUids = nullptr;

    // Loads the library at path; false (with dlerror's text in why) when it
    // cannot be loaded.
    bool load(const std::string &path, std::string *why) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (why) *why = dlerror();
            return false;
        }
        init = reinterpret_cast<initFn>(dlsym(handle, "skrv_init_if"));
        exit = reinterpret_cast<voidFn>(dlsym(handle, "skrv_exit_if"));
        active = reinterpret_cast<voidFn>(dlsym(handle, "skrv_is_active"));
        exec = reinterpret_cast<initFn>(dlsym(handle, "skrv_exec_cmds"));
        create = reinterpret_cast<createFn>(dlsym(handle, "skrv_create_element"));
        uiCmd = reinterpret_cast<idFn>(dlsym(handle, "skrv_exec_ui_cmd"));
        menuFct = reinterpret_cast<idFn>(dlsym(handle, "skrv_exec_ui_menu_fct"));
        finished = reinterpret_cast<finishedFn>(dlsym(handle, "skrv_is_marking_finished"));
        listNames = reinterpret_cast<nameFn>(dlsym(handle, "skrv_list_element_names"));
        listUids = reinterpret_cast<uidAtFn>(dlsym(handle, "skrv_list_element_uids"));
        return true;
    }
};

inline bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A field of one JSON line of the simulator log: a number or a text as it
// stands, a list with its brackets.
inline std::string logField(const std::string &line, const std::string &key) {
    const std::string needle = "\"" + key + "\":";
    size_t at = line.find(needle);
    if (at == std::string::npos) return std::string();
    at += needle.size();
    if (line[at] == '[') return line.substr(at, line.find("]]", at) + 2 - at);
    if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
    return line.substr(at, line.find_first_of(",}", at) - at);
}

// The folders of one test below base: "home" as the user's home and
// configuration folder, "sim" as the simulated devices' log folder; both
// empty, and no simulator settings left from an earlier test.
inline void freshFolders(const fs::path &base, fs::path *home, fs::path *sim) {
    *home = base / "home";
    *sim = base / "sim";
    fs::remove_all(base);
    fs::create_directories(*home);
    fs::create_directories(*sim);
    setenv("HOME", home->c_str(), 1);
    setenv("XDG_CONFIG_HOME", home->c_str(), 1);
    setenv("SKRV_SIM_DIR", sim->c_str(), 1);
    for (const char *kind : {"SCANNER", "LASER", "MOTION", "ZSHIFTER", "PROCESS", "VIDEO"})
        unsetenv(("SKRV_SIM_CONFIG_" + std::string(kind)).c_str());
}

// The lines of the simulator log in sim of device dev and event ev.
inline std::vector<std::string> simLogLines(const fs::path &sim, const std::string &dev, const std::string &ev) {
    std::vector<std::string> out;
    std::istringstream in(readFile(sim / "sim_log.jsonl"));
    for (std::string line; std::getline(in, line);)
        if (logField(line, "dev") == dev && logField(line, "ev") == ev) out.push_back(line);
    return out;
}

}  // namespace chost

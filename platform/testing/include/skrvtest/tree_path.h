// Files of the build tree (plug-ins, saved test projects, the engine) and of
// the sources (fixtures), named by tests and benchmarks relative to the build
// folder and found when they run. No absolute path of one build is compiled
// into a program, so the compiler cache serves a clone in another folder.
// skrv_tree_paths() in cmake/SkrvBuild.cmake turns a program's path macros
// into calls of skrv_tree_path and includes this header into its sources.
#pragma once
#ifdef __cplusplus
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

namespace skrvtest {

// The build folder: SKRV_BUILD_ROOT when the test command sets it, else the
// nearest folder above the running program that holds CMakeCache.txt (a
// benchmark or test started by hand).
inline std::string buildRoot() {
    if (const char *set = getenv("SKRV_BUILD_ROOT")) return set;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    std::string dir(exe, static_cast<size_t>(n));
    for (size_t slash = dir.rfind('/'); slash != std::string::npos && slash > 0; slash = dir.rfind('/')) {
        dir.resize(slash);
        if (access((dir + "/CMakeCache.txt").c_str(), F_OK) == 0) return dir;
    }
    return ".";
}

}  // namespace skrvtest

// The build folder joined with `relative`. The text lives as long as the
// program, so callers may keep the pointer as they kept the literal it stands
// for.
inline const char *skrv_tree_path(const char *relative) {
    static const std::string root = skrvtest::buildRoot();
    static std::mutex lock;
    static std::map<std::string, std::string> paths;
    std::lock_guard<std::mutex> hold(lock);
    auto it = paths.find(relative);
    if (it == paths.end()) it = paths.emplace(relative, root + "/" + relative).first;
    return it->second.c_str();
}
#endif

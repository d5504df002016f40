// Shared set-up of the model tests: wxWidgets' base is started and HOME and
// XDG_CONFIG_HOME point at a fresh folder, so that nothing ever touches the
// real home folder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "skrvtest/paths.h"

namespace modeltest {

inline std::string &homeDir() {
    static std::string dir;
    return dir;
}

class homeEnvironment : public ::testing::Environment {
  public:
    explicit homeEnvironment(const std::string &name) : name(name) {}
    void SetUp() override {
        // One home per test program: programs sharing an environment name
        // run in parallel and each clears its home first.
        std::filesystem::path home =
            std::filesystem::path(skrvtest::outDir(name)) / (std::string("home-") + program_invocation_short_name);
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / ".config");
        homeDir() = home.string();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        if (!wxApp::GetInstance()) initializer.reset(new wxInitializer());
    }
    void TearDown() override { initializer.reset(); }

  private:
    std::string name;
    std::unique_ptr<wxInitializer> initializer;
};

inline std::string homePath(const std::string &name) { return homeDir() + "/" + name; }

inline std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline unsigned permissions(const std::string &path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777u;
}

// Makes every write beyond limit bytes fail (EFBIG) while it lives: a disk
// that fills up in the middle of a save.
class fileSizeLimit {
  public:
    explicit fileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~fileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }

  private:
    rlimit saved{};
    void (*oldHandler)(int) = nullptr;
};

// Runs read(path) on a FIFO made at path and returns its result. A reader
// that waits for a writer fails the test after a few seconds and is then
// released by opening the FIFO for writing, so the test never hangs.
inline int readFromFifo(const std::string &path, const std::function<int(const std::string &)> &read) {
    std::filesystem::remove(path);
    if (mkfifo(path.c_str(), 0600) != 0) {
        ADD_FAILURE() << "mkfifo " << path;
        return -1;
    }
    auto result = std::async(std::launch::async, read, path);
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the reader waits on the FIFO " << path;
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    const int rc = result.get();
    std::filesystem::remove(path);
    return rc;
}

}  // namespace modeltest

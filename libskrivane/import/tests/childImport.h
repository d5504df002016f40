// One silent import through the dispatcher in a child process, as a file
// that once cost far too much is checked: the code it answers, that the
// process lived to tell it, and how much memory the import took beyond
// what the process held before (the peak resident size, from the kernel).
// Nothing here is timed; the deadline only catches a hang.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "import/importDispatcher.h"

namespace importtest {

struct childImport {
    bool lived = false;  // the child ended by itself and told its code
    int code = 0;        // importFile's code
    long extraKb = -1;   // peak resident size beyond the parent's at the fork
};

// The resident size of this process now, in kB.
inline long residentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

inline childImport importInChild(const wxString &path, projectData *project, int deadlineSeconds = 120) {
    childImport r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const long before = residentKb();
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        close(fds[0]);
        int code = 0;
        importFile("repro", path, project, false, false, false, nullptr, true, &code, nullptr, nullptr);
        const ssize_t n = write(fds[1], &code, sizeof code);
        _exit(n == ssize_t(sizeof code) ? 0 : 1);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    const bool told = poll(&p, 1, deadlineSeconds * 1000) == 1 && read(fds[0], &r.code, sizeof r.code) == sizeof r.code;
    close(fds[0]);
    if (!told) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && told && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        r.lived = true;
        r.extraKb = usage.ru_maxrss - before;
    }
    return r;
}

}  // namespace importtest

#include "shell/commands/programLauncher.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ruvo_error.h"

namespace {

// In the child: only async-signal-safe calls between fork and exec.
[[noreturn]] void execChild(char *const *argv, const char *folder, int inputFd) {
    if (inputFd >= 0) {
        dup2(inputFd, STDIN_FILENO);
        close(inputFd);
    }
    if (folder && *folder && chdir(folder) != 0) _exit(127);
    execv(argv[0], argv);
    _exit(127);
}

void writeAll(int fd, const std::string &text) {
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= size_t(n);
    }
}

}  // namespace

int launchProgram(const std::vector<std::string> &args, const std::string &folder, const std::string &input,
                  bool wait) {
    if (args.empty() || args[0].empty()) return RUVO_ERROR_UNDEFINED;
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return RUVO_ERROR_UNDEFINED;
    // The child's end must survive exec; its copy is made by dup2.
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return RUVO_ERROR_UNDEFINED;
    }
    if (pid == 0) {
        close(pipeFds[1]);
        if (wait) execChild(argv.data(), folder.c_str(), pipeFds[0]);
        // A program not waited for is the grandchild's: the child ends at
        // once, is reaped below, and init adopts the program.
        if (fork() == 0) execChild(argv.data(), folder.c_str(), pipeFds[0]);
        _exit(0);
    }
    close(pipeFds[0]);
    // A program that ends without reading its input must not end the host:
    // the signal of the broken pipe is held back in this thread and dropped.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    writeAll(pipeFds[1], input);
    close(pipeFds[1]);
    const timespec now{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (wait && WIFEXITED(status) && WEXITSTATUS(status) == 127) return RUVO_ERROR_OPEN_FILE;
    return RUVO_OK;
}

// The engine's side of the mesh library's helper program: starting it,
// ending it, and reading its frames (meshHelperWire.h) as if they came from
// an enemy. Every frame's kind, order and length is checked before its
// payload is read, so a helper that lies can neither make the engine set
// aside more than one frame nor lay down a triangle it did not count.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "import/importHelpers.h"
#include "import/mesh/meshAssimp.h"
#include "import/mesh/meshHelperWire.h"
#include "model/engine_paths.h"
#include "ruvo_error.h"

extern char **environ;

namespace {

// The library's own reading takes about as long as laying its scene down.
constexpr double LIBRARY_SHARE = 0.5;
// How long a watched import waits for a frame before it lets the window
// paint and take the user's Cancel.
constexpr int WAIT_SLICE_MS = 50;
// A helper whose frames broke off is ending; how long it is given to be
// gone before it is ended.
constexpr auto HELPER_EXIT_GRACE = std::chrono::seconds(2);

uint32_t u32At(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint64_t u64At(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

}  // namespace

meshHandBack::meshHandBack(int fd, const importContext &ctx) : fd(fd), ctx(ctx) {}

int meshHandBack::readExactly(uint8_t *to, size_t n) {
    while (n > 0) {
        if (ctx.progress) {
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, WAIT_SLICE_MS);
            if (ready < 0 && errno != EINTR) return RUVO_ERROR_RECEIVE;
            if (ready <= 0) {
                if (!ctx.progress->waiting()) return RUVO_ERROR_STOPPED;
                continue;
            }
        }
        const ssize_t got = read(fd, to, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return RUVO_ERROR_RECEIVE;
        to += got;
        n -= size_t(got);
    }
    return RUVO_OK;
}

int meshHandBack::next() {
    uint8_t head[MESH_FRAME_HEAD_BYTES];
    int code = readExactly(head, sizeof head);
    if (code != RUVO_OK) return code;
    kind = head[0];
    length = u32At(head + 4);
    if (head[1] || head[2] || head[3]) return RUVO_ERROR_PROTOCOL;
    // The length a frame of its kind may have, before any byte of it is read.
    bool fits = false;
    switch (kind) {
        case MESH_FRAME_HELLO:
        case MESH_FRAME_PROGRESS:
            fits = length == 4;
            break;
        case MESH_FRAME_SCENE:
            fits = length == 8;
            break;
        case MESH_FRAME_END:
            fits = length == MESH_FRAME_END_BYTES;
            break;
        case MESH_FRAME_TRIANGLES:
            fits = length > 0 && length % MESH_FRAME_TRIANGLE_BYTES == 0 &&
                   length / MESH_FRAME_TRIANGLE_BYTES <= MESH_FRAME_MAX_TRIANGLES;
            break;
        default:
            return RUVO_ERROR_PROTOCOL;
    }
    if (!fits) return RUVO_ERROR_PROTOCOL;
    if (!hello && kind != MESH_FRAME_HELLO) return RUVO_ERROR_PROTOCOL;
    payload.resize(length);
    code = readExactly(payload.data(), length);
    if (code != RUVO_OK) return code;
    if (kind == MESH_FRAME_HELLO) {
        if (hello || u32At(payload.data()) != MESH_HELPER_VERSION) return RUVO_ERROR_PROTOCOL;
        hello = true;
    }
    return RUVO_OK;
}

int meshHandBack::ended(bool afterScene) {
    const uint32_t code = u32At(payload.data());
    if (u64At(payload.data() + 4) != received) return RUVO_ERROR_PROTOCOL;
    const bool known = afterScene ? code == RUVO_OK || code == RUVO_ERROR_OUT_OF_RANGE
                                  : code == RUVO_ERROR_UNKNOWN_FORMAT || code == RUVO_ERROR_OUT_OF_RANGE;
    if (!known) return RUVO_ERROR_PROTOCOL;
    // Nothing may follow the end.
    uint8_t more;
    for (;;) {
        const ssize_t got = read(fd, &more, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 0) return RUVO_ERROR_PROTOCOL;
        break;
    }
    return int(code);
}

int meshHandBack::scene() {
    if (sceneSeen || finished) return RUVO_ERROR_PROTOCOL;
    // The library's reading starts now (the helper is starting): the window
    // shows its share from here on.
    uint32_t mille = 0;
    if (!importPassGoesOn(ctx, 0, LIBRARY_SHARE, 0, 1000)) return RUVO_ERROR_STOPPED;
    for (;;) {
        const int code = next();
        if (code != RUVO_OK) return code;
        switch (kind) {
            case MESH_FRAME_HELLO:
                break;
            case MESH_FRAME_PROGRESS: {
                const uint32_t now = u32At(payload.data());
                if (now > 1000 || now < mille) return RUVO_ERROR_PROTOCOL;
                mille = now;
                if (!importPassGoesOn(ctx, 0, LIBRARY_SHARE, mille, 1000)) return RUVO_ERROR_STOPPED;
                break;
            }
            case MESH_FRAME_SCENE:
                faces = u64At(payload.data());
                sceneSeen = true;
                return RUVO_OK;
            case MESH_FRAME_END:
                finished = true;
                return ended(false);
            default:
                return RUVO_ERROR_PROTOCOL;
        }
    }
}

int meshHandBack::triangles(meshBuilder &b) {
    if (!sceneSeen || finished) return RUVO_ERROR_PROTOCOL;
    const double s = b.scale();
    uint64_t sinceReport = 0;
    for (;;) {
        const int code = next();
        if (code != RUVO_OK) return code;
        if (kind == MESH_FRAME_END) {
            finished = true;
            return ended(true);
        }
        if (kind != MESH_FRAME_TRIANGLES) return RUVO_ERROR_PROTOCOL;
        const uint32_t count = length / MESH_FRAME_TRIANGLE_BYTES;
        for (uint32_t t = 0; t < count; ++t) {
            float v[9];
            memcpy(v, payload.data() + size_t(t) * MESH_FRAME_TRIANGLE_BYTES, sizeof v);
            const drvx_vector3d a{double(v[0]) * s, double(v[1]) * s, double(v[2]) * s};
            const drvx_vector3d c1{double(v[3]) * s, double(v[4]) * s, double(v[5]) * s};
            const drvx_vector3d c2{double(v[6]) * s, double(v[7]) * s, double(v[8]) * s};
            // Non-finite corners and points beyond the import's budget are
            // refused by the builder.
            if (!b.triangleAt(a, c1, c2)) return b.status();
        }
        received += count;
        sinceReport += count;
        if (sinceReport >= IMPORT_REPORT_EVERY) {
            sinceReport = 0;
            if (!b.passGoesOn(LIBRARY_SHARE, 1, received, faces)) return b.status();
        }
    }
}

meshHelperProcess::~meshHelperProcess() { stop(); }

int meshHelperProcess::start(const wxString &file) {
    const std::string program(joinPath(engineLibraryDir(), MESH_HELPER_PROGRAM).utf8_str());
    const std::string path(file.utf8_str());
    if (access(program.c_str(), X_OK) != 0) return RUVO_ERROR_NO_RESOURCES;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return RUVO_ERROR_NO_RESOURCES;
    // The writing end goes to the helper's frame descriptor; kept above it
    // here, so that dup2 always makes a new descriptor, one without
    // close-on-exec. Both ends are closed on exec everywhere else: no other
    // program this process starts keeps the pipe open.
    int writing = fcntl(ends[1], F_DUPFD_CLOEXEC, MESH_HELPER_FRAME_FD + 1);
    close(ends[1]);
    if (writing < 0) {
        close(ends[0]);
        return RUVO_ERROR_NO_RESOURCES;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writing, MESH_HELPER_FRAME_FD);
    // Signals as a new program has them: a CPU-time signal the engine's
    // process ignores must still end the helper.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The file is one argument of its own, never part of a command line.
    char *const argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>("--"),
                          const_cast<char *>(path.c_str()), nullptr};
    pid_t started = -1;
    const int rc = posix_spawn(&started, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(writing);
    if (rc != 0) {
        close(ends[0]);
        return RUVO_ERROR_NO_RESOURCES;
    }
    pid = started;
    framesFd = ends[0];
    return RUVO_OK;
}

bool meshHelperProcess::reap(bool block) {
    if (pid < 0) return true;
    for (;;) {
        int st = 0;
        const pid_t r = waitpid(pid, &st, block ? 0 : WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return false;
        // Gone: with its status, or taken by someone else (status unknown).
        status = r == pid ? st : -1;
        pid = -1;
        return true;
    }
}

void meshHelperProcess::stop() {
    if (framesFd >= 0) close(framesFd);
    framesFd = -1;
    if (pid < 0) return;
    // Not yet gone on its own: ended now (a zombie keeps its own status).
    killed = !reap(false);
    if (killed) kill(pid, SIGKILL);
    reap(true);
}

void meshHelperProcess::awaitEnd() {
    if (framesFd >= 0) close(framesFd);
    framesFd = -1;
    const auto until = std::chrono::steady_clock::now() + HELPER_EXIT_GRACE;
    while (!reap(false) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop();
}

int meshHelperProcess::outcome(int handBack) {
    switch (handBack) {
        case RUVO_ERROR_RECEIVE:
            // The frames broke off: the helper ended, or is ending.
            awaitEnd();
            if (!killed && status != -1 && WIFSIGNALED(status) &&
                (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
                return RUVO_ERROR_OUT_OF_RANGE;  // its CPU time, or the system's memory
            return RUVO_ERROR_UNKNOWN_FORMAT;    // a crash, or an end of its own
        case RUVO_OK:
        case RUVO_ERROR_UNKNOWN_FORMAT:
        case RUVO_ERROR_OUT_OF_RANGE:
            // Said in its last frame, behind which it ends at once.
            awaitEnd();
            if (handBack == RUVO_OK && (killed || (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))))
                return RUVO_ERROR_UNKNOWN_FORMAT;
            return handBack;
        case RUVO_ERROR_PROTOCOL:
            stop();
            return RUVO_ERROR_UNKNOWN_FORMAT;
        default:
            // Stopped by the user, refused by the builder, a dialog cancelled.
            stop();
            return handBack;
    }
}

/*
 * Runs a real mosquitto process on loopback for tests. A start writes a config into a fresh
 * temporary folder, spawns the broker and polls its port until a TCP connection succeeds, so
 * success means it is already listening. Stopping ends the process and deletes that folder, while
 * the folder for persisted sessions lasts until the object is destroyed. Each attempt expects the
 * previous broker to have been stopped, because it overwrites the stored pid and folder.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "skrvtest/mosquitto.h"

namespace skrvtest {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port the kernel has just handed out, so nobody listens on it now.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    // Binding to port 0 lets the kernel choose; getsockname then writes the chosen port back into
    // a. Any failure leaves 0 as the result.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Tests only that a TCP connection opens; no MQTT login is tried, so this also works when logins
// are refused.
bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a = loopback(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

std::string currentUser() {
    // The effective user is the one whose rights apply to the folder mkdtemp creates. getpwuid
    // returns null for a user without an entry.
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? pw->pw_name : "";
}

}  // namespace

const char *MosquittoBroker::program() { return "/usr/sbin/mosquitto"; }

bool MosquittoBroker::available() { return ::access(program(), X_OK) == 0; }

// The broker must be gone before its session folder is deleted, or it could still write there. The
// error_code overload keeps a failed removal from throwing out of the destructor.
MosquittoBroker::~MosquittoBroker() {
    stop();
    if (!m_sessionDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_sessionDir, ec);
    }
}

// The timeout applies to each attempt, not to the whole call: with timeoutMs 1000, three attempts
// that time out take at least 3 seconds, plus the time to stop each broker. On failure, why holds
// the reason of the last attempt.
bool MosquittoBroker::start(std::string *why, int timeoutMs) {
    stop();
    if (!available()) {
        if (why) *why = std::string(program()) + " is not installed";
        return false;
    }
    // The free port can be taken by someone else before the broker binds
    // it; a broker that dies at once gets another port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(why, timeoutMs, 0)) return true;
    }
    return false;
}

bool MosquittoBroker::restart(std::string *why, int timeoutMs) {
    // Read before stop(), which resets m_port to 0. On a broker that is already stopped this falls
    // through to start() and so to a newly chosen port; resume() is the call that goes back to the
    // old one.
    const int port = m_port;
    stop();
    if (port <= 0) return start(why, timeoutMs);
    // The old port may linger in TIME_WAIT for a moment; mosquitto binds
    // with SO_REUSEADDR, so a few tries are enough.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (startOnce(why, timeoutMs, port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Works after stop() because m_lastPort survives it, so clients can reconnect to the address they
// already know. Without an earlier port it acts as a plain start().
bool MosquittoBroker::resume(std::string *why, int timeoutMs) {
    if (m_lastPort <= 0) return start(why, timeoutMs);
    stop();
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (startOnce(why, timeoutMs, m_lastPort)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool MosquittoBroker::startOnce(std::string *why, int timeoutMs, int port) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "skrv-mosquitto-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
    if (!::mkdtemp(pattern.data())) {
        if (why) *why = "cannot create a temporary folder";
        return false;
    }
    m_dir = pattern;
    m_port = port > 0 ? port : freePort();
    // stop() clears m_port but leaves this copy for resume().
    m_lastPort = m_port;
    // Created once and then reused, so sessions saved by one broker process are found by the next.
    // If mkdtemp fails, the broker runs without persistence.
    if (m_keepSessions && m_sessionDir.empty()) {
        std::string sessions = (std::filesystem::temp_directory_path(ec) / "skrv-mosquitto-db-XXXXXX").string();
        if (::mkdtemp(sessions.data())) m_sessionDir = sessions;
    }
    const std::string conf = m_dir + "/mosquitto.conf", log = m_dir + "/mosquitto.log";
    {
        // The enclosing block closes the stream, which flushes the config to disk before the
        // broker is spawned to read it.
        std::ofstream out(conf);
        // With allow_anonymous false and no password source configured, clients cannot log in,
        // though the port still accepts connections.
        out << "listener " << m_port << " 127.0.0.1\n"
            << "allow_anonymous " << (m_refuseLogins ? "false" : "true") << "\n";
        if (m_keepSessions && !m_sessionDir.empty())
            out << "persistence true\n"
                << "persistence_location " << m_sessionDir << "/\n"
                << "max_queued_messages 0\n";
        else
            out << "persistence false\n";
        if (!m_certFile.empty())
            out << "certfile " << m_certFile << "\n"
                << "keyfile " << m_keyFile << "\n";
        // Run as root, mosquitto would switch to its own user, which may not
        // read our folder; stay whoever we are.
        const std::string user = currentUser();
        if (!user.empty()) out << "user " << user << "\n";
    }
    // Spawned, not forked: the test program may have threads, and only a
    // spawn is safe then. Its own process group keeps terminal signals away.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the log first, then standard error is made a copy of it; the order
    // matters, as the dup2 copies whatever descriptor 1 is at that point.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new process group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&attr, 0);
    // argv wants writable char pointers, so these strings own the text and must live until
    // posix_spawn returns.
    std::string arg0 = program(), arg1 = "-c", arg2 = conf;
    char *argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so strerror takes rc and not errno.
    if (rc != 0) {
        if (why) *why = std::string("cannot start mosquitto: ") + std::strerror(rc);
        stop();
        return false;
    }
    m_pid = pid;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        int status;
        // A broker that has ended is reaped here. m_pid is reset before stop() so that no signal
        // goes to a pid the system may have reused, and the log is read before stop() deletes it.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            if (why) *why = "mosquitto ended at start: " + readLog();
            stop();
            return false;
        }
        if (accepts(m_port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (why) *why = "mosquitto did not accept connections in time: " + readLog();
    stop();
    return false;
}

std::string MosquittoBroker::readLog() const {
    std::ifstream in(m_dir + "/mosquitto.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// May be called repeatedly: the pid and folder are reset once handled, so a second call finds
// nothing to do.
void MosquittoBroker::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        int status;
        // waitpid gives 0 while the child still runs. After one second of SIGTERM grace comes
        // SIGKILL, followed by a blocking wait so that no zombie remains.
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        m_dir.clear();
    }
    m_port = 0;
}

// Both the skip and a failed assertion here keep the test body from running, so a body can rely on
// a listening broker.
void MosquittoTest::SetUp() {
    if (!MosquittoBroker::available())
        GTEST_SKIP() << "mosquitto is not installed (" << MosquittoBroker::program()
                     << "); install the Debian package mosquitto to run this test";
    std::string why;
    ASSERT_TRUE(broker.start(&why)) << why;
}

}  // namespace skrvtest

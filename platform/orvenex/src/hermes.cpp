// IPC-HERMES-9852 board hand-over. Towards the previous machine this machine
// is the downstream side and connects as a client; towards the next machine
// it is the upstream side and listens. One thread per instance owns every
// socket; the signalling calls check the state, queue the message and wake
// it. Messages are XML documents "<Hermes ...><Name .../></Hermes>" of at
// most 65,536 bytes; anything out of state, malformed or oversized is
// answered with a protocol-error notification and the connection is
// dropped (the previous machine is then connected again).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link_thread.h"
#include "orvenex.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMaxMessage = 65536;
constexpr const char *kEndTag = "</Hermes>";

enum Side { PREV = 0, NEXT = 1, CONFIG = 2 };
enum NotificationCode { NOTE_UNSPECIFIC = 1, NOTE_PROTOCOL = 2, NOTE_REFUSED = 3 };
enum Severity { SEV_FATAL = 1, SEV_ERROR = 2, SEV_WARNING = 3, SEV_INFO = 4 };

std::string escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string unescape(const std::string &s, bool *ok) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        static const std::pair<const char *, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool found = false;
        for (const auto &e : entities)
            if (s.compare(i, std::strlen(e.first), e.first) == 0) {
                out.push_back(e.second);
                i += std::strlen(e.first) - 1;
                found = true;
                break;
            }
        if (!found) *ok = false;
    }
    return out;
}

typedef std::map<std::string, std::string> Attributes;

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.';
}

void skipSpace(const std::string &s, size_t *i) {
    while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t' || s[*i] == '\r' || s[*i] == '\n')) ++*i;
}

// Parses "name attr="v" ..." up to '>' or "/>"; *closed tells which.
bool parseTag(const std::string &s, size_t *i, std::string *name, Attributes *attrs, bool *closed) {
    if (*i >= s.size() || s[*i] != '<') return false;
    ++*i;
    size_t start = *i;
    while (*i < s.size() && isNameChar(s[*i])) ++*i;
    *name = s.substr(start, *i - start);
    if (name->empty()) return false;
    for (;;) {
        skipSpace(s, i);
        if (*i >= s.size()) return false;
        if (s[*i] == '>') {
            ++*i;
            *closed = false;
            return true;
        }
        if (s.compare(*i, 2, "/>") == 0) {
            *i += 2;
            *closed = true;
            return true;
        }
        start = *i;
        while (*i < s.size() && isNameChar(s[*i])) ++*i;
        std::string key = s.substr(start, *i - start);
        if (key.empty()) return false;
        skipSpace(s, i);
        if (*i >= s.size() || s[*i] != '=') return false;
        ++*i;
        skipSpace(s, i);
        if (*i >= s.size() || (s[*i] != '"' && s[*i] != '\'')) return false;
        const char quote = s[(*i)++];
        const size_t end = s.find(quote, *i);
        if (end == std::string::npos) return false;
        std::string raw = s.substr(*i, end - *i);
        if (raw.find('<') != std::string::npos) return false;
        bool ok = true;
        (*attrs)[key] = unescape(raw, &ok);
        if (!ok) return false;
        *i = end + 1;
    }
}

// One message: the root "Hermes" and its first child, whose name and
// attributes are returned.
bool parseMessage(const std::string &s, std::string *name, Attributes *attrs) {
    size_t i = 0;
    skipSpace(s, &i);
    if (s.compare(i, 5, "<?xml") == 0) {
        const size_t end = s.find("?>", i);
        if (end == std::string::npos) return false;
        i = end + 2;
        skipSpace(s, &i);
    }
    std::string root;
    Attributes rootAttrs;
    bool closed = false;
    if (!parseTag(s, &i, &root, &rootAttrs, &closed) || root != "Hermes" || closed) return false;
    skipSpace(s, &i);
    if (!parseTag(s, &i, name, attrs, &closed)) return false;
    if (!closed) {
        const std::string end = "</" + *name + ">";
        const size_t at = s.find(end, i);
        if (at == std::string::npos) return false;
        i = at + end.size();
    }
    skipSpace(s, &i);
    return s.compare(i, std::strlen(kEndTag), kEndTag) == 0;
}

std::string message(const std::string &name, const std::vector<std::pair<std::string, std::string>> &attrs,
                    const std::string &inner = std::string()) {
    char stamp[64];
    const time_t t = time(nullptr);
    struct tm utc;
    gmtime_r(&t, &utc);
    strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string m = "<Hermes Timestamp=\"" + std::string(stamp) + "\"><" + name;
    for (const auto &a : attrs) m += " " + a.first + "=\"" + escape(a.second) + "\"";
    m += inner.empty() ? "/>" : ">" + inner + "</" + name + ">";
    return m + kEndTag;
}

struct Link {
    int fd = -1;
    bool connecting = false;
    std::string in, out;
    int state = QV_HERMES_NOT_CONNECTED;
    bool closeAfterSend = false;
    Clock::time_point lastPing = Clock::now();
};

bool setNonBlocking(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

int listenOn(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

struct qvHermes {
    std::mutex mutex;
    std::string machine, product, boardId, boardProduct, nextPeer = "";
    std::vector<in_addr> allowed;
    qv_hermes_notification_fn notify = nullptr;
    void *notifyUser = nullptr;
    qv_hermes_log_fn log = nullptr;
    void *logUser = nullptr;
    qv_hermes_state_fn stateFn[2] = {nullptr, nullptr};
    void *stateContext[2] = {nullptr, nullptr};
    int checkAliveMs = 10000;
    int prevPort = 0, nextPort = 0;
    std::string prevHost;
    bool remote = false, started = false, stop = false;
    Link links[2];
    int listenFd = -1, configListenFd = -1;
    Link config;
    int wake[2] = {-1, -1};
    int reconnectPauseMs = 200;
    Clock::time_point nextPrevAttempt = Clock::now();
    unsigned boardCounter = 0, pingId = 0;
    // Callbacks gathered under the lock and made after it is released.
    std::vector<std::function<void()>> pending;
    orvenex::LinkThread thread;

    void poke() {
        if (wake[1] >= 0) {
            char c = 1;
            ssize_t n = write(wake[1], &c, 1);
            (void)n;
        }
    }

    void logLine(int side, int value, const std::string &text) {
        if (!log) return;
        auto fn = log;
        void *user = logUser;
        pending.push_back([fn, user, text, side, value] { fn(text.c_str(), user, side, value); });
    }

    void notifyUp(int side, int code, const std::string &text, int severity) {
        if (!notify) return;
        auto fn = notify;
        void *user = notifyUser;
        pending.push_back([fn, user, side, code, text, severity] { fn(side, code, text.c_str(), severity, user); });
    }

    void setState(int side, int state) {
        Link &l = links[side];
        if (l.state == state) return;
        l.state = state;
        logLine(side, state, side == PREV ? "previous machine state changed" : "next machine state changed");
        if (stateFn[side]) {
            auto fn = stateFn[side];
            void *ctx = stateContext[side];
            pending.push_back([fn, ctx, state] { fn(state, 0, ctx); });
        }
    }

    void send(Link &l, const std::string &m) { l.out += m; }

    void drop(int side, Link &l, const char *why) {
        if (l.fd >= 0) close(l.fd);
        l = Link();
        if (side == PREV || side == NEXT) {
            setState(side, QV_HERMES_NOT_CONNECTED);
            notifyUp(side, NOTE_UNSPECIFIC, why, SEV_WARNING);
            logLine(side, 0, why);
        }
        if (side == PREV) {
            nextPrevAttempt = Clock::now() + std::chrono::milliseconds(reconnectPauseMs);
            reconnectPauseMs = std::min(reconnectPauseMs * 2, 5000);
        }
    }

    // Answers a fault with a protocol-error notification and closes the
    // connection once that has gone out.
    void protocolError(int side, Link &l, const std::string &why) {
        send(l, message("Notification", {{"NotificationCode", "2"}, {"Severity", "2"}, {"Description", why}}));
        l.closeAfterSend = true;
        l.in.clear();
        notifyUp(side, NOTE_PROTOCOL, why, SEV_ERROR);
        logLine(side, l.state, "protocol error: " + why);
    }

    std::string serviceDescription() const {
        return message("ServiceDescription", {{"MachineId", machine}, {"LaneId", "1"}, {"Version", "1.2"}},
                       "<SupportedFeatures/>");
    }

    bool peerAllowed(const sockaddr_in &from) const {
        if (allowed.empty()) return (ntohl(from.sin_addr.s_addr) >> 24) == 127;
        for (const in_addr &a : allowed)
            if (a.s_addr == from.sin_addr.s_addr) return true;
        return false;
    }

    void handle(int side, Link &l, const std::string &name, const Attributes &a);
    void handleConfig(Link &l, const std::string &name);
};

void qvHermes::handle(int side, Link &l, const std::string &name, const Attributes &a) {
    const int s = l.state;
    if (name == "CheckAlive") {
        auto type = a.find("Type");
        if (type == a.end() || type->second == "1") {
            std::vector<std::pair<std::string, std::string>> attrs = {{"Type", "2"}};
            auto id = a.find("Id");
            if (id != a.end()) attrs.push_back({"Id", id->second});
            send(l, message("CheckAlive", attrs));
        }
        return;
    }
    if (name == "Notification") {
        auto d = a.find("Description");
        const int code = a.count("NotificationCode") ? std::atoi(a.at("NotificationCode").c_str()) : NOTE_UNSPECIFIC;
        const int sev = a.count("Severity") ? std::atoi(a.at("Severity").c_str()) : SEV_INFO;
        notifyUp(side, code, d == a.end() ? std::string() : d->second, sev);
        return;
    }
    auto require = [&](bool ok) {
        if (!ok) protocolError(side, l, name + " not allowed in state " + std::to_string(s));
        return ok;
    };
    if (side == PREV) {
        if (name == "ServiceDescription") {
            if (require(s == QV_HERMES_SERVICE_DESCRIPTION_DOWNSTREAM)) {
                reconnectPauseMs = 200;
                setState(side, QV_HERMES_NOT_AVAILABLE_NOT_READY);
            }
        } else if (name == "BoardAvailable") {
            if (require(s == QV_HERMES_NOT_AVAILABLE_NOT_READY || s == QV_HERMES_MACHINE_READY)) {
                boardId = a.count("BoardId") ? a.at("BoardId") : std::string();
                boardProduct = a.count("ProductTypeId") ? a.at("ProductTypeId") : std::string();
                setState(side,
                         s == QV_HERMES_MACHINE_READY ? QV_HERMES_AVAILABLE_AND_READY : QV_HERMES_BOARD_AVAILABLE);
            }
        } else if (name == "RevokeBoardAvailable") {
            if (require(s == QV_HERMES_BOARD_AVAILABLE || s == QV_HERMES_AVAILABLE_AND_READY))
                setState(side,
                         s == QV_HERMES_BOARD_AVAILABLE ? QV_HERMES_NOT_AVAILABLE_NOT_READY : QV_HERMES_MACHINE_READY);
        } else if (name == "TransportFinished") {
            if (require(s == QV_HERMES_TRANSPORTING || s == QV_HERMES_TRANSPORT_STOPPED))
                setState(side, s == QV_HERMES_TRANSPORTING ? QV_HERMES_TRANSPORT_FINISHED
                                                           : QV_HERMES_NOT_AVAILABLE_NOT_READY);
        } else {
            require(false);
        }
        return;
    }
    // The next machine, which connected to us.
    if (name == "ServiceDescription") {
        if (require(s == QV_HERMES_SOCKET_CONNECTED)) {
            send(l, serviceDescription());
            setState(side, QV_HERMES_NOT_AVAILABLE_NOT_READY);
        }
    } else if (name == "MachineReady") {
        if (require(s == QV_HERMES_NOT_AVAILABLE_NOT_READY || s == QV_HERMES_BOARD_AVAILABLE))
            setState(side, s == QV_HERMES_BOARD_AVAILABLE ? QV_HERMES_AVAILABLE_AND_READY : QV_HERMES_MACHINE_READY);
    } else if (name == "RevokeMachineReady") {
        if (require(s == QV_HERMES_MACHINE_READY || s == QV_HERMES_AVAILABLE_AND_READY))
            setState(side,
                     s == QV_HERMES_MACHINE_READY ? QV_HERMES_NOT_AVAILABLE_NOT_READY : QV_HERMES_BOARD_AVAILABLE);
    } else if (name == "StartTransport") {
        if (require(s == QV_HERMES_AVAILABLE_AND_READY)) setState(side, QV_HERMES_TRANSPORTING);
    } else if (name == "StopTransport") {
        if (require(s == QV_HERMES_TRANSPORTING || s == QV_HERMES_TRANSPORT_FINISHED))
            setState(side,
                     s == QV_HERMES_TRANSPORTING ? QV_HERMES_TRANSPORT_STOPPED : QV_HERMES_NOT_AVAILABLE_NOT_READY);
    } else {
        require(false);
    }
}

void qvHermes::handleConfig(Link &l, const std::string &name) {
    if (name == "GetConfiguration") {
        send(l, message("CurrentConfiguration", {{"MachineId", machine}},
                        "<UpstreamConfiguration UpstreamLaneId=\"1\" HostAddress=\"" + escape(prevHost) + "\" Port=\"" +
                            std::to_string(prevPort) + "\"/><DownstreamConfiguration DownstreamLaneId=\"1\" Port=\"" +
                            std::to_string(nextPort) + "\"/>"));
    } else {
        // Changes arrive through the machine settings, never from the line.
        send(l, message("Notification",
                        {{"NotificationCode", "5"}, {"Severity", "3"}, {"Description", name + " is not accepted"}}));
    }
    l.closeAfterSend = true;
}

namespace {

// Reads what arrived and handles every complete message; false when the
// connection is to be closed now.
bool readLink(qvHermes *h, int side, Link &l) {
    char buf[8192];
    for (;;) {
        ssize_t n = recv(l.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            return false;
        }
        if (l.closeAfterSend) continue;  // nothing more is read from a peer we are dropping
        l.in.append(buf, size_t(n));
        for (;;) {
            const size_t end = l.in.find(kEndTag);
            if (end == std::string::npos) {
                if (l.in.size() > kMaxMessage) h->protocolError(side, l, "message longer than 65536 bytes");
                break;
            }
            const size_t length = end + std::strlen(kEndTag);
            if (length > kMaxMessage) {
                h->protocolError(side, l, "message longer than 65536 bytes");
                break;
            }
            std::string m = l.in.substr(0, length);
            l.in.erase(0, length);
            std::string name;
            Attributes attrs;
            if (!parseMessage(m, &name, &attrs)) {
                h->protocolError(side, l, "malformed message");
                break;
            }
            if (side == CONFIG)
                h->handleConfig(l, name);
            else
                h->handle(side, l, name, attrs);
            if (l.closeAfterSend) break;
        }
    }
    return true;
}

// Writes what is queued; false when the connection failed.
bool writeLink(Link &l) {
    while (!l.out.empty()) {
        ssize_t n = send(l.fd, l.out.data(), l.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if (errno == EINTR) continue;
            return false;
        }
        l.out.erase(0, size_t(n));
    }
    return true;
}

void startPrevConnect(qvHermes *h) {
    Link &l = h->links[PREV];
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    const std::string host = h->prevHost, port = std::to_string(h->prevPort);
    h->mutex.unlock();
    const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
    h->mutex.lock();
    if (rc != 0 || !res) {
        h->nextPrevAttempt = Clock::now() + std::chrono::milliseconds(2000);
        return;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && connect(fd, res->ai_addr, res->ai_addrlen) != 0 && errno != EINPROGRESS) {
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) {
        h->nextPrevAttempt = Clock::now() + std::chrono::milliseconds(h->reconnectPauseMs);
        h->reconnectPauseMs = std::min(h->reconnectPauseMs * 2, 5000);
        return;
    }
    l = Link();
    l.fd = fd;
    l.connecting = true;
}

void runHermes(qvHermes *h) {
    std::unique_lock<std::mutex> lock(h->mutex);
    while (!h->stop) {
        Link &prev = h->links[PREV];
        if (h->prevPort > 0 && !h->prevHost.empty() && prev.fd < 0 && Clock::now() >= h->nextPrevAttempt)
            startPrevConnect(h);

        // Check-alive pings on every established link.
        for (int side : {PREV, NEXT}) {
            Link &l = h->links[side];
            if (l.fd >= 0 && !l.connecting && l.state >= QV_HERMES_NOT_AVAILABLE_NOT_READY &&
                Clock::now() - l.lastPing >= std::chrono::milliseconds(h->checkAliveMs)) {
                l.lastPing = Clock::now();
                h->send(l, message("CheckAlive", {{"Type", "1"}, {"Id", std::to_string(++h->pingId)}}));
            }
        }

        std::vector<pollfd> fds;
        std::vector<int> roles;  // 0 prev, 1 next, 2 config, 10 wake, 11 listen, 12 config listen
        auto add = [&](int fd, short events, int role) {
            fds.push_back(pollfd{fd, events, 0});
            roles.push_back(role);
        };
        add(h->wake[0], POLLIN, 10);
        if (h->listenFd >= 0) add(h->listenFd, POLLIN, 11);
        if (h->configListenFd >= 0) add(h->configListenFd, POLLIN, 12);
        Link *byRole[3] = {&h->links[PREV], &h->links[NEXT], &h->config};
        for (int r = 0; r < 3; ++r) {
            Link &l = *byRole[r];
            if (l.fd < 0) continue;
            short ev = POLLIN;
            if (l.connecting || !l.out.empty()) ev |= POLLOUT;
            add(l.fd, ev, r);
        }
        lock.unlock();
        poll(fds.data(), fds.size(), 100);
        lock.lock();
        for (size_t k = 0; k < fds.size() && !h->stop; ++k) {
            const short re = fds[k].revents;
            if (!re) continue;
            const int role = roles[k];
            if (role == 10) {
                char b[64];
                while (read(h->wake[0], b, sizeof b) > 0) {
                }
                continue;
            }
            if (role == 11 || role == 12) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                int fd = accept4(fds[k].fd, reinterpret_cast<sockaddr *>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) continue;
                char addr[INET_ADDRSTRLEN] = "";
                inet_ntop(AF_INET, &from.sin_addr, addr, sizeof addr);
                Link &target = role == 11 ? h->links[NEXT] : h->config;
                if (!h->peerAllowed(from)) {
                    h->logLine(role == 11 ? NEXT : CONFIG, 0, std::string("connection refused from ") + addr);
                    close(fd);
                } else if (target.fd >= 0) {
                    // One connection at a time: a second one is refused.
                    std::string m = message("Notification", {{"NotificationCode", "3"},
                                                             {"Severity", "3"},
                                                             {"Description", "connection already established"}});
                    ssize_t n = send(fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    (void)n;
                    close(fd);
                } else {
                    target = Link();
                    target.fd = fd;
                    if (role == 11) h->setState(NEXT, QV_HERMES_SOCKET_CONNECTED);
                }
                continue;
            }
            Link &l = *byRole[role];
            if (l.fd != fds[k].fd) continue;
            if (l.connecting) {
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(l.fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0 || (re & (POLLERR | POLLHUP))) {
                    h->drop(PREV, l, "previous machine not reachable");
                    continue;
                }
                if (!(re & POLLOUT)) continue;
                l.connecting = false;
                h->setState(PREV, QV_HERMES_SOCKET_CONNECTED);
                h->send(l, h->serviceDescription());
                h->setState(PREV, QV_HERMES_SERVICE_DESCRIPTION_DOWNSTREAM);
            }
            bool ok = true;
            if (re & (POLLIN | POLLHUP | POLLERR)) ok = readLink(h, role, l);
            if (ok) ok = writeLink(l);
            if (!ok) {
                h->drop(role, l,
                        role == PREV   ? "connection to the previous machine lost"
                        : role == NEXT ? "connection to the next machine lost"
                                       : "");
            } else if (l.closeAfterSend && l.out.empty()) {
                h->drop(role, l, "connection closed after an error");
            }
        }
        // Links with something new to send are written at the next turn.
        for (Link *l : byRole)
            if (l->fd >= 0 && !l->connecting && !l->out.empty()) {
                if (!writeLink(*l)) continue;
            }
        std::vector<std::function<void()>> calls;
        calls.swap(h->pending);
        if (!calls.empty()) {
            lock.unlock();
            for (auto &c : calls) c();
            lock.lock();
        }
    }
    for (Link *l : {&h->links[PREV], &h->links[NEXT], &h->config}) {
        if (l->fd >= 0) {
            writeLink(*l);
            close(l->fd);
        }
        *l = Link();
    }
    if (h->listenFd >= 0) close(h->listenFd);
    if (h->configListenFd >= 0) close(h->configListenFd);
    h->listenFd = h->configListenFd = -1;
}

// A signal towards a neighbour: allowed in the given states, moves to the
// state the table gives, queues the message.
int signal(qvHermes *h, int side, const std::string &msg, std::initializer_list<std::pair<int, int>> transitions,
           bool remember = false) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::vector<std::function<void()>> calls;
    int result = RUVO_ERROR_PROTOCOL;
    {
        std::lock_guard<std::mutex> lock(h->mutex);
        Link &l = h->links[side];
        if (l.fd < 0 || l.connecting || l.state < QV_HERMES_NOT_AVAILABLE_NOT_READY) return RUVO_ERROR_NO_CONNECTION;
        for (const auto &t : transitions)
            if (l.state == t.first) {
                h->send(l, msg);
                h->setState(side, t.second);
                result = RUVO_OK;
                break;
            }
        (void)remember;
        calls.swap(h->pending);
    }
    h->poke();
    for (auto &c : calls) c();
    return result;
}

}  // namespace

QV_API qvHermes *qv_hermes_create_instance(const char *machine, int) {
    try {
        auto *h = new qvHermes;
        h->machine = machine ? machine : "";
        return h;
    } catch (...) {
        return nullptr;
    }
}

QV_API void qv_hermes_set_notification_callback(qvHermes *h, qv_hermes_notification_fn fn, void *user) {
    if (!h) return;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->notify = fn;
    h->notifyUser = user;
}

QV_API void qv_hermes_set_log_callback(qvHermes *h, qv_hermes_log_fn fn, void *user) {
    if (!h) return;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->log = fn;
    h->logUser = user;
}

QV_API void qv_hermes_set_prev_state_callback(qvHermes *h, qv_hermes_state_fn fn, void *context) {
    if (!h) return;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->stateFn[PREV] = fn;
    h->stateContext[PREV] = context;
}

QV_API void qv_hermes_set_next_state_callback(qvHermes *h, qv_hermes_state_fn fn, void *context) {
    if (!h) return;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->stateFn[NEXT] = fn;
    h->stateContext[NEXT] = context;
}

QV_API int qv_hermes_set_next_peer(qvHermes *h, const char *host) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::vector<in_addr> allowed;
    if (host && *host) {
        addrinfo hints{}, *res = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return RUVO_ERROR_INVALID_INPUT;
        for (addrinfo *r = res; r; r = r->ai_next)
            allowed.push_back(reinterpret_cast<sockaddr_in *>(r->ai_addr)->sin_addr);
        freeaddrinfo(res);
    }
    std::lock_guard<std::mutex> lock(h->mutex);
    h->nextPeer = host ? host : "";
    h->allowed = allowed;
    return RUVO_OK;
}

QV_API int qv_hermes_set_check_alive_period(qvHermes *h, int milliseconds) {
    if (!h || milliseconds < 100) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->checkAliveMs = milliseconds;
    return RUVO_OK;
}

QV_API int qv_hermes_open_connections(qvHermes *h, int prev_port, const char *prev_host, int next_port,
                                      int remote_config) {
    if (!h || prev_port < 0 || prev_port > 65535 || next_port < 0 || next_port > 65534) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    if (h->started) return RUVO_ERROR_BUSY;
    h->prevPort = prev_port;
    h->prevHost = prev_host ? prev_host : "";
    h->nextPort = next_port;
    h->remote = remote_config == 1;
    if (pipe2(h->wake, O_CLOEXEC | O_NONBLOCK) != 0) return RUVO_ERROR_NO_RESOURCES;
    if (next_port > 0) {
        h->listenFd = listenOn(next_port);
        if (h->listenFd < 0) return RUVO_ERROR_NO_CONNECTION;
    }
    // Remote configuration stays closed unless it was asked for.
    if (h->remote && next_port > 0) {
        h->configListenFd = listenOn(next_port + 1);
        if (h->configListenFd < 0) return RUVO_ERROR_NO_CONNECTION;
    }
    try {
        h->thread.start([h] { runHermes(h); });
    } catch (...) {
        return RUVO_ERROR_NO_RESOURCES;
    }
    h->started = true;
    return RUVO_OK;
}

QV_API void qv_hermes_delete_instance(qvHermes *h) {
    if (!h) return;
    {
        std::lock_guard<std::mutex> lock(h->mutex);
        h->stop = true;
    }
    h->poke();
    // The thread owns no blocking call longer than a poll step, so it ends.
    // A thread stuck in a name look-up still uses the instance: it is left
    // to it rather than freed under it.
    if (!h->thread.stop(5000)) return;
    for (int &fd : h->wake)
        if (fd >= 0) close(fd);
    if (h->listenFd >= 0) close(h->listenFd);
    if (h->configListenFd >= 0) close(h->configListenFd);
    delete h;
}

QV_API int qv_hermes_set_next_BoardAvailable(qvHermes *h) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::string msg;
    {
        std::lock_guard<std::mutex> lock(h->mutex);
        std::string board = h->boardId;
        if (board.empty()) board = h->machine + "-" + std::to_string(++h->boardCounter);
        msg = message("BoardAvailable", {{"BoardId", board},
                                         {"BoardIdCreatedBy", h->machine},
                                         {"FailedBoard", "1"},
                                         {"ProductTypeId", h->product.empty() ? h->boardProduct : h->product},
                                         {"FlippedBoard", "1"}});
    }
    return signal(h, NEXT, msg,
                  {{QV_HERMES_NOT_AVAILABLE_NOT_READY, QV_HERMES_BOARD_AVAILABLE},
                   {QV_HERMES_MACHINE_READY, QV_HERMES_AVAILABLE_AND_READY}});
}

QV_API int qv_hermes_set_next_TransportFinished(qvHermes *h) {
    return signal(h, NEXT, message("TransportFinished", {{"TransferState", "3"}}),
                  {{QV_HERMES_TRANSPORTING, QV_HERMES_TRANSPORT_FINISHED},
                   {QV_HERMES_TRANSPORT_STOPPED, QV_HERMES_NOT_AVAILABLE_NOT_READY}});
}

QV_API int qv_hermes_set_prev_MachineReady(qvHermes *h) {
    return signal(h, PREV, message("MachineReady", {{"FailedBoard", "0"}}),
                  {{QV_HERMES_NOT_AVAILABLE_NOT_READY, QV_HERMES_MACHINE_READY},
                   {QV_HERMES_BOARD_AVAILABLE, QV_HERMES_AVAILABLE_AND_READY}});
}

QV_API int qv_hermes_set_prev_RevokeMachineReady(qvHermes *h) {
    return signal(h, PREV, message("RevokeMachineReady", {}),
                  {{QV_HERMES_MACHINE_READY, QV_HERMES_NOT_AVAILABLE_NOT_READY},
                   {QV_HERMES_AVAILABLE_AND_READY, QV_HERMES_BOARD_AVAILABLE}});
}

QV_API int qv_hermes_set_prev_StartTransport(qvHermes *h) {
    std::string board;
    if (h) {
        std::lock_guard<std::mutex> lock(h->mutex);
        board = h->boardId;
    }
    return signal(h, PREV, message("StartTransport", {{"BoardId", board}}),
                  {{QV_HERMES_AVAILABLE_AND_READY, QV_HERMES_TRANSPORTING}});
}

QV_API int qv_hermes_set_prev_StopTransport(qvHermes *h) {
    std::string board;
    if (h) {
        std::lock_guard<std::mutex> lock(h->mutex);
        board = h->boardId;
    }
    return signal(h, PREV, message("StopTransport", {{"TransferState", "3"}, {"BoardId", board}}),
                  {{QV_HERMES_TRANSPORTING, QV_HERMES_TRANSPORT_STOPPED},
                   {QV_HERMES_TRANSPORT_FINISHED, QV_HERMES_NOT_AVAILABLE_NOT_READY}});
}

QV_API int qv_hermes_get_prev_state(qvHermes *h) {
    if (!h) return 0;
    std::lock_guard<std::mutex> lock(h->mutex);
    return h->links[PREV].state;
}

QV_API int qv_hermes_get_next_state(qvHermes *h) {
    if (!h) return 0;
    std::lock_guard<std::mutex> lock(h->mutex);
    return h->links[NEXT].state;
}

QV_API int qv_hermes_set_product_identifier(qvHermes *h, const char *p) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->product = p ? p : "";
    return RUVO_OK;
}

QV_API int qv_hermes_set_machine_identifier(qvHermes *h, const char *m) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->machine = m ? m : "";
    return RUVO_OK;
}

QV_API int qv_hermes_get_curr_board_info(qvHermes *h, char *board_id, int board_id_size, char *product,
                                         int product_size) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    if (board_id && board_id_size > 0) std::snprintf(board_id, size_t(board_id_size), "%s", h->boardId.c_str());
    if (product && product_size > 0) std::snprintf(product, size_t(product_size), "%s", h->boardProduct.c_str());
    return h->boardId.empty() ? RUVO_ERROR_NO_MORE_DATA : RUVO_OK;
}

#define U8(s) (s).utf8_str().data()
QV_API_CXX qvHermes *qv_hermes_wx_create_instance(const wxString &machine, int flags) {
    return qv_hermes_create_instance(U8(machine), flags);
}
QV_API_CXX void qv_hermes_wx_set_notification_callback(qvHermes *h, qv_hermes_notification_fn fn, void *user) {
    qv_hermes_set_notification_callback(h, fn, user);
}
QV_API_CXX int qv_hermes_wx_set_product_identifier(qvHermes *h, const wxString &p) {
    return qv_hermes_set_product_identifier(h, U8(p));
}
QV_API_CXX int qv_hermes_wx_set_machine_identifier(qvHermes *h, const wxString &m) {
    return qv_hermes_set_machine_identifier(h, U8(m));
}
QV_API_CXX int qv_hermes_wx_get_curr_board_info(qvHermes *h, wxString *board_id, wxString *product) {
    char b[256] = "", p[256] = "";
    int r = qv_hermes_get_curr_board_info(h, b, sizeof b, p, sizeof p);
    if (board_id) *board_id = wxString::FromUTF8(b);
    if (product) *product = wxString::FromUTF8(p);
    return r;
}

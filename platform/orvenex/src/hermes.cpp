// IPC-HERMES-9852 board hand-over. Towards the previous machine this machine
// is the downstream side and connects as a client; towards the next machine
// it is the upstream side and listens. One thread per instance owns every
// socket; the signalling calls check the state, queue the message and wake
// it. Messages are XML documents "<Hermes ...><Name .../></Hermes>" of at
// most 65,536 bytes; anything out of state, malformed or oversized is
// answered with a protocol-error notification and the connection is
// dropped (the previous machine is then connected again). A peer that
// stops reading cannot make us hold its answers without bound, and a next
// machine that connects but never describes itself does not keep the one
// place for the next machine. A peer that promised to answer check-alive
// pings and falls silent for a few periods is let go, and a next machine
// silent that long gives up its place to a new connection: a hung or
// half-closed peer cannot hold a link for ever.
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
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hermes_xml.h"
#include "link_thread.h"
#include "orvenex.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace orvenex::hermes;

enum Side { PREV = 0, NEXT = 1, CONFIG = 2 };
// Notification codes as the line uses them.
enum NotificationCode {
    NOTE_UNSPECIFIC = 1,
    NOTE_PROTOCOL = 2,
    NOTE_REFUSED = 3,
    NOTE_CONFIG_CHANGED = 4,
    NOTE_CONFIG_ERROR = 5,
};
enum Severity { SEV_FATAL = 1, SEV_ERROR = 2, SEV_WARNING = 3, SEV_INFO = 4 };

// What may wait to be sent on one connection: a few whole messages. More
// means the peer has stopped reading (while it may still be sending, for
// instance pings that each want an answer).
constexpr size_t kMaxQueuedOut = 4 * kMaxMessage;
// How long a next machine may take for its service description; until it
// has sent one, it holds the only place a next machine can connect to.
constexpr auto kServiceDescriptionWait = std::chrono::seconds(5);
// Our check-alive pings a peer may leave unanswered in a row: a peer that
// answers pings is heard once a period, so three leave room for a late
// answer. Counted in pings, not in time, so that a link thread held up
// by a busy machine does not take its own delay for the peer's silence.
constexpr int kSilentPeriods = 3;

struct Link {
    int fd = -1;
    bool connecting = false;
    std::string in, out;
    int state = QV_HERMES_NOT_CONNECTED;
    bool closeAfterSend = false;
    // More than kMaxQueuedOut was to be sent: nothing more is queued or
    // read, and the connection is closed as a protocol error.
    bool overflowed = false;
    Clock::time_point lastPing = Clock::now();
    Clock::time_point opened = Clock::now();
    // Pings sent since the last whole message came from the peer.
    int unansweredPings = 0;
    // The peer's service description named FeatureCheckAliveResponse: it
    // answers every ping, so its silence means it is gone.
    bool answersPings = false;
};

// What a board record may carry from one machine to the next; anything
// else a peer adds stays with that peer.
const char *const kBoardKeys[] = {"BoardId",
                                  "BoardIdCreatedBy",
                                  "FailedBoard",
                                  "ProductTypeId",
                                  "FlippedBoard",
                                  "TopBarcode",
                                  "BottomBarcode",
                                  "Length",
                                  "Width",
                                  "Thickness",
                                  "ConveyorSpeed",
                                  "TopClearanceHeight",
                                  "BottomClearanceHeight",
                                  "Weight",
                                  "WorkOrderId",
                                  "BatchId"};

Attributes boardAttributes(const Attributes &a) {
    Attributes b;
    for (const char *k : kBoardKeys) {
        auto it = a.find(k);
        if (it != a.end()) b[k] = it->second;
    }
    return b;
}

std::vector<std::pair<std::string, std::string>> asList(const Attributes &a) {
    // The board id first, as a reader of the log expects it.
    std::vector<std::pair<std::string, std::string>> list;
    auto id = a.find("BoardId");
    if (id != a.end()) list.push_back(*id);
    for (const auto &kv : a)
        if (kv.first != "BoardId") list.push_back(kv);
    return list;
}

// A decimal port number from 1 to max, nothing else.
bool parsePort(const std::string &text, int max, int *port) {
    if (text.empty() || text.size() > 5) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > max) return false;
    *port = v;
    return true;
}

// A host name or numeric address as the machine settings could hold it.
bool validHost(const std::string &host) {
    if (host.empty() || host.size() > 127) return false;
    for (char c : host)
        if (!isNameChar(c)) return false;
    return true;
}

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
    std::string machine, product, nextPeer = "";
    std::vector<in_addr> allowed, configAllowed;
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
    int listenFd = -1, configListenFd = -1, configPort = 0;
    Link config;
    int wake[2] = {-1, -1};
    int reconnectPauseMs = 200;
    Clock::time_point nextPrevAttempt = Clock::now();
    unsigned boardCounter = 0, pingId = 0, forecastCounter = 0;
    // The board this machine holds (from the previous machine, or named by
    // us), the one offered to the next machine, the last ones handed over
    // (newest first) and the board the previous machine announced.
    Attributes board, offered, forecast;
    std::deque<Attributes> handedOver;
    // The next machine said it takes board forecasts.
    bool nextTakesForecasts = false;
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

    void reportState(int side, int state, int value) {
        if (!stateFn[side]) return;
        auto fn = stateFn[side];
        void *ctx = stateContext[side];
        pending.push_back([fn, ctx, state, value] { fn(state, value, ctx); });
    }

    void setState(int side, int state) {
        Link &l = links[side];
        if (l.state == state) return;
        l.state = state;
        if (side == NEXT && state < QV_HERMES_NOT_AVAILABLE_NOT_READY) nextTakesForecasts = false;
        logLine(side, state, side == PREV ? "previous machine state changed" : "next machine state changed");
        reportState(side, state, 0);
    }

    void send(Link &l, const std::string &m) {
        if (l.overflowed) return;
        if (l.out.size() + m.size() > kMaxQueuedOut) {
            l.overflowed = true;
            std::string().swap(l.out);
            l.in.clear();
            return;
        }
        l.out += m;
    }

    // Closes a connection whose peer stopped reading; true when it did.
    bool dropIfOverflowed(int side, Link &l) {
        if (l.fd < 0 || !l.overflowed) return false;
        const std::string why =
            "peer does not read: more than " + std::to_string(kMaxQueuedOut) + " bytes waiting to be sent";
        notifyUp(side, NOTE_PROTOCOL, why, SEV_ERROR);
        logLine(side, l.state, "protocol error: " + why);
        drop(side, l, "connection closed after an error");
        return true;
    }

    // An established link whose peer has answered none of our last few
    // check-alive pings, nor said anything else since.
    static bool silentTooLong(const Link &l) {
        return l.fd >= 0 && !l.connecting && !l.closeAfterSend && l.state >= QV_HERMES_NOT_AVAILABLE_NOT_READY &&
               l.unansweredPings >= kSilentPeriods;
    }

    // Closes a link whose peer has gone silent, telling the peer (if it
    // still reads), the notification callback and the log why.
    void dropSilent(int side, Link &l, const std::string &why) {
        const std::string m =
            message("Notification", {{"NotificationCode", "2"}, {"Severity", "2"}, {"Description", why}});
        ssize_t n = ::send(l.fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)n;
        notifyUp(side, NOTE_PROTOCOL, why, SEV_ERROR);
        logLine(side, l.state, "connection dropped: " + why);
        drop(side, l, "connection closed after an error");
    }

    std::string silenceText(int side) const {
        return std::string("no answer from the ") + (side == PREV ? "previous" : "next") + " machine to " +
               std::to_string(kSilentPeriods) + " check-alive pings (period " + std::to_string(checkAliveMs) + " ms)";
    }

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
        std::string features =
            "<SupportedFeatures><FeatureCheckAliveResponse/><FeatureBoardForecast/><FeatureQueryBoardInfo/>"
            "<FeatureSendBoardInfo/>";
        if (remote) features += "<FeatureConfiguration/>";
        features += "</SupportedFeatures>";
        return message("ServiceDescription", {{"MachineId", machine}, {"LaneId", "1"}, {"Version", "1.2"}}, features);
    }

    static bool addressAllowed(const std::vector<in_addr> &list, const sockaddr_in &from) {
        if (list.empty()) return (ntohl(from.sin_addr.s_addr) >> 24) == 127;
        for (const in_addr &a : list)
            if (a.s_addr == from.sin_addr.s_addr) return true;
        return false;
    }

    // The board named in our own messages: the one we hold, or a new one.
    Attributes boardToAnnounce() {
        if (board.empty() || board["BoardId"].empty()) {
            board = {{"BoardId", machine + "-" + std::to_string(++boardCounter)},
                     {"BoardIdCreatedBy", machine},
                     {"FailedBoard", "1"},
                     {"FlippedBoard", "1"}};
        }
        Attributes b = board;
        if (!product.empty()) b["ProductTypeId"] = product;
        if (!b.count("FailedBoard")) b["FailedBoard"] = "1";
        if (!b.count("FlippedBoard")) b["FlippedBoard"] = "1";
        return b;
    }

    bool nextTakesForecastNow() const {
        const int s = links[NEXT].state;
        return nextTakesForecasts && links[NEXT].fd >= 0 &&
               (s == QV_HERMES_NOT_AVAILABLE_NOT_READY || s == QV_HERMES_MACHINE_READY);
    }

    void sendForecast(const Attributes &b, const std::string &forecastId, const std::string &timeUntil) {
        Attributes f = boardAttributes(b);
        f["ForecastId"] = forecastId;
        if (!timeUntil.empty()) f["TimeUntilAvailable"] = timeUntil;
        send(links[NEXT], message("BoardForecast", asList(f)));
        logLine(NEXT, links[NEXT].state, "board forecast sent: " + f["BoardId"]);
    }

    void handle(int side, Link &l, const Element &e);
    void handleConfig(Link &l, const Element &e);
    void answerBoardQuery(Link &l, const Element &e);
    bool setConfiguration(const Element &e, std::string *why);
    std::string currentConfiguration() const;
    void resetForNewConfiguration(int side);
};

namespace {

// A service description that names FeatureCheckAliveResponse: its sender
// answers our pings.
bool promisesPongs(const Element &serviceDescription) {
    const Element *features = serviceDescription.child("SupportedFeatures");
    return features && features->child("FeatureCheckAliveResponse");
}

}  // namespace

void qvHermes::handle(int side, Link &l, const Element &e) {
    const std::string &name = e.name;
    const Attributes &a = e.attrs;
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
        const int code = e.has("NotificationCode") ? std::atoi(e.attr("NotificationCode").c_str()) : NOTE_UNSPECIFIC;
        const int sev = e.has("Severity") ? std::atoi(e.attr("Severity").c_str()) : SEV_INFO;
        notifyUp(side, code, e.attr("Description"), sev);
        return;
    }
    auto require = [&](bool ok) {
        if (!ok) protocolError(side, l, name + " not allowed in state " + std::to_string(s));
        return ok;
    };
    if (side == PREV) {
        if (name == "ServiceDescription") {
            if (require(s == QV_HERMES_SERVICE_DESCRIPTION_DOWNSTREAM)) {
                l.answersPings = promisesPongs(e);
                reconnectPauseMs = 200;
                setState(side, QV_HERMES_NOT_AVAILABLE_NOT_READY);
            }
        } else if (name == "BoardAvailable") {
            if (require(s == QV_HERMES_NOT_AVAILABLE_NOT_READY || s == QV_HERMES_MACHINE_READY)) {
                board = boardAttributes(a);
                forecast.clear();
                setState(side,
                         s == QV_HERMES_MACHINE_READY ? QV_HERMES_AVAILABLE_AND_READY : QV_HERMES_BOARD_AVAILABLE);
            }
        } else if (name == "BoardForecast") {
            // A board the previous machine will have: kept, reported as an
            // event of the previous machine and passed on to the next one.
            if (require(s == QV_HERMES_NOT_AVAILABLE_NOT_READY || s == QV_HERMES_MACHINE_READY)) {
                forecast = boardAttributes(a);
                const std::string id = e.attr("ForecastId"), time = e.attr("TimeUntilAvailable");
                if (!id.empty()) forecast["ForecastId"] = id;
                if (!time.empty()) forecast["TimeUntilAvailable"] = time;
                const double seconds = time.empty() ? -1.0 : std::strtod(time.c_str(), nullptr);
                const int ms = !(seconds >= 0.0) ? -1 : seconds >= 2.0e6 ? 2000000000 : int(seconds * 1000.0 + 0.5);
                logLine(side, QV_HERMES_BOARD_FORECAST, "board forecast received: " + forecast["BoardId"]);
                reportState(side, QV_HERMES_BOARD_FORECAST, ms);
                if (nextTakesForecastNow())
                    sendForecast(forecast, id.empty() ? std::to_string(++forecastCounter) : id, time);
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
            const Element *features = e.child("SupportedFeatures");
            nextTakesForecasts = features && features->child("FeatureBoardForecast");
            l.answersPings = promisesPongs(e);
            send(l, serviceDescription());
            setState(side, QV_HERMES_NOT_AVAILABLE_NOT_READY);
        }
    } else if (name == "QueryBoardInfo") {
        if (require(s >= QV_HERMES_NOT_AVAILABLE_NOT_READY)) answerBoardQuery(l, e);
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

// The next machine asks about a board by its barcodes (or its id): the one
// offered to it, the one held here or one handed over recently. An answer
// without a board id says the board is unknown here.
void qvHermes::answerBoardQuery(Link &l, const Element &e) {
    const std::string top = e.attr("TopBarcode"), bottom = e.attr("BottomBarcode"), id = e.attr("BoardId");
    std::vector<const Attributes *> candidates = {&offered, &board};
    for (const Attributes &b : handedOver) candidates.push_back(&b);
    const Attributes *found = nullptr;
    for (const Attributes *c : candidates) {
        if (c->empty()) continue;
        auto is = [c](const char *key, const std::string &v) {
            auto it = c->find(key);
            return !v.empty() && it != c->end() && it->second == v;
        };
        const bool any = top.empty() && bottom.empty() && id.empty();
        if (any || is("TopBarcode", top) || is("BottomBarcode", bottom) || is("BoardId", id)) {
            found = c;
            break;
        }
    }
    Attributes answer;
    if (found) {
        answer = *found;
    } else {
        if (!top.empty()) answer["TopBarcode"] = top;
        if (!bottom.empty()) answer["BottomBarcode"] = bottom;
    }
    send(l, message("SendBoardInfo", asList(answer)));
    logLine(NEXT, l.state, found ? "board info sent: " + answer["BoardId"] : std::string("board info: board unknown"));
}

std::string qvHermes::currentConfiguration() const {
    std::string up = "<UpstreamConfigurations><UpstreamConfiguration UpstreamLaneId=\"1\" HostAddress=\"" +
                     escape(prevHost) + "\" Port=\"" + std::to_string(prevPort) + "\"/></UpstreamConfigurations>";
    std::string down = "<DownstreamConfigurations><DownstreamConfiguration DownstreamLaneId=\"1\"";
    if (!nextPeer.empty()) down += " ClientAddress=\"" + escape(nextPeer) + "\"";
    down += " Port=\"" + std::to_string(nextPort) + "\"/></DownstreamConfigurations>";
    return message("CurrentConfiguration", {{"MachineId", machine}}, up + down);
}

// Ends a lane connection because its configuration changed; the peer is
// told so before the connection closes.
void qvHermes::resetForNewConfiguration(int side) {
    Link &l = links[side];
    if (l.fd < 0) return;
    if (l.connecting || l.closeAfterSend) {
        drop(side, l, "connection reset because of changed configuration");
        return;
    }
    send(l, message("Notification", {{"NotificationCode", "4"},
                                     {"Severity", "4"},
                                     {"Description", "connection reset because of changed configuration"}}));
    l.closeAfterSend = true;
    l.in.clear();
}

// Checks a whole new configuration before anything of it is applied; a
// configuration that cannot be used leaves the running one as it was.
bool qvHermes::setConfiguration(const Element &e, std::string *why) {
    const Element *ups = e.child("UpstreamConfigurations");
    const Element *downs = e.child("DownstreamConfigurations");
    const Element *up = nullptr, *down = nullptr;
    for (const Element *group : {ups, downs}) {
        if (!group) continue;
        for (const Element &c : group->children) {
            const bool isUp = group == ups;
            if (c.name != (isUp ? "UpstreamConfiguration" : "DownstreamConfiguration")) continue;
            if (c.attr(isUp ? "UpstreamLaneId" : "DownstreamLaneId") != "1") {
                *why = "only lane 1 is served";
                return false;
            }
            if ((isUp ? up : down) != nullptr) {
                *why = "one configuration per lane";
                return false;
            }
            (isUp ? up : down) = &c;
        }
    }
    if (!up && !down) {
        *why = "no lane configuration";
        return false;
    }
    int newPrevPort = prevPort, newNextPort = nextPort;
    std::string newPrevHost = prevHost, newPeer = nextPeer;
    std::vector<in_addr> newAllowed = allowed;
    if (up) {
        newPrevHost = up->attr("HostAddress");
        if (!parsePort(up->attr("Port"), 65535, &newPrevPort) || !validHost(newPrevHost)) {
            *why = "invalid upstream host or port";
            return false;
        }
    }
    if (down) {
        if (!parsePort(down->attr("Port"), 65534, &newNextPort) || (configListenFd >= 0 && newNextPort == configPort)) {
            *why = "invalid downstream port";
            return false;
        }
        if (down->has("ClientAddress")) {
            // Only a numeric address: a name look-up would hold up the link.
            in_addr addr{};
            newPeer = down->attr("ClientAddress");
            if (inet_pton(AF_INET, newPeer.c_str(), &addr) != 1) {
                *why = "downstream client address must be a numeric IPv4 address";
                return false;
            }
            newAllowed.assign(1, addr);
        }
    }
    int newListen = -1;
    if (newNextPort != nextPort) {
        newListen = listenOn(newNextPort);
        if (newListen < 0) {
            *why = "cannot listen on port " + std::to_string(newNextPort);
            return false;
        }
    }
    if (newPrevHost != prevHost || newPrevPort != prevPort) {
        prevHost = newPrevHost;
        prevPort = newPrevPort;
        resetForNewConfiguration(PREV);
        reconnectPauseMs = 200;
        nextPrevAttempt = Clock::now();
    }
    const bool peerChanged = newPeer != nextPeer;
    if (newListen >= 0) {
        if (listenFd >= 0) close(listenFd);
        listenFd = newListen;
        nextPort = newNextPort;
    }
    nextPeer = newPeer;
    allowed = newAllowed;
    if (newListen >= 0 || peerChanged) resetForNewConfiguration(NEXT);
    return true;
}

void qvHermes::handleConfig(Link &l, const Element &e) {
    if (e.name == "GetConfiguration") {
        send(l, currentConfiguration());
    } else if (e.name == "SetConfiguration") {
        std::string why;
        if (setConfiguration(e, &why)) {
            send(l, currentConfiguration());
            const std::string text = "configuration changed: previous machine " + prevHost + ":" +
                                     std::to_string(prevPort) + ", next machine port " + std::to_string(nextPort);
            notifyUp(CONFIG, NOTE_CONFIG_CHANGED, text, SEV_INFO);
            logLine(CONFIG, 0, text);
        } else {
            send(l, message("Notification", {{"NotificationCode", "5"}, {"Severity", "2"}, {"Description", why}}));
            notifyUp(CONFIG, NOTE_CONFIG_ERROR, "configuration refused: " + why, SEV_WARNING);
            logLine(CONFIG, 0, "configuration refused: " + why);
        }
    } else {
        send(l, message("Notification",
                        {{"NotificationCode", "5"}, {"Severity", "3"}, {"Description", e.name + " is not accepted"}}));
    }
    l.closeAfterSend = true;
}

namespace {

// Reads what arrived and handles every complete message; false when the
// connection is to be closed now.
bool readLink(qvHermes *h, int side, Link &l) {
    char buf[8192];
    for (;;) {
        // A peer that stopped reading is closed by the caller; reading on
        // would only keep a peer that floods us in this loop.
        if (l.overflowed) return true;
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
            Element e;
            if (!parseMessage(m, &e)) {
                h->protocolError(side, l, "malformed message");
                break;
            }
            l.unansweredPings = 0;
            if (side == CONFIG)
                h->handleConfig(l, e);
            else
                h->handle(side, l, e);
            if (l.closeAfterSend || l.overflowed) break;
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

        // A configuration client gets a few seconds for its one request, so
        // that a silent one cannot hold the service.
        if (h->config.fd >= 0 && Clock::now() - h->config.opened > std::chrono::seconds(5))
            h->drop(CONFIG, h->config, "");

        // A next machine that connected but has not described itself in
        // time is let go, so that the real one can connect.
        Link &next = h->links[NEXT];
        if (next.fd >= 0 && next.state == QV_HERMES_SOCKET_CONNECTED && !next.closeAfterSend &&
            Clock::now() - next.opened > kServiceDescriptionWait) {
            const std::string why = "no service description from the next machine within 5 s";
            const std::string m =
                message("Notification", {{"NotificationCode", "2"}, {"Severity", "2"}, {"Description", why}});
            ssize_t n = send(next.fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            (void)n;
            h->notifyUp(NEXT, NOTE_PROTOCOL, why, SEV_ERROR);
            h->logLine(NEXT, next.state, "protocol error: " + why);
            h->drop(NEXT, next, "connection closed after an error");
        }

        // Check-alive pings on every established link. A peer that
        // promised to answer them and has left the last few unanswered,
        // saying nothing else either, is gone (hung, or its end half
        // closed): at its next ping the link is dropped, the previous
        // machine connected again, the place of the next machine freed.
        for (int side : {PREV, NEXT}) {
            Link &l = h->links[side];
            if (l.fd >= 0 && !l.connecting && l.state >= QV_HERMES_NOT_AVAILABLE_NOT_READY &&
                Clock::now() - l.lastPing >= std::chrono::milliseconds(h->checkAliveMs)) {
                if (l.answersPings && qvHermes::silentTooLong(l)) {
                    h->dropSilent(side, l, h->silenceText(side));
                    continue;
                }
                l.lastPing = Clock::now();
                ++l.unansweredPings;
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
                if (!qvHermes::addressAllowed(role == 11 ? h->allowed : h->configAllowed, from)) {
                    h->logLine(role == 11 ? NEXT : CONFIG, 0, std::string("connection refused from ") + addr);
                    close(fd);
                } else if (target.fd >= 0 && !(role == 11 && qvHermes::silentTooLong(target))) {
                    // One connection at a time: a second one is refused.
                    std::string m = message("Notification", {{"NotificationCode", "3"},
                                                             {"Severity", "3"},
                                                             {"Description", "connection already established"}});
                    ssize_t n = send(fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    (void)n;
                    close(fd);
                } else {
                    // A next machine silent for a few periods, whether or
                    // not it promised to answer pings, yields its place to
                    // a machine that connects anew (most often the same
                    // machine after a restart, its old connection dead).
                    if (target.fd >= 0)
                        h->dropSilent(NEXT, target, h->silenceText(NEXT) + "; a new connection takes its place");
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
            if (h->dropIfOverflowed(role, l)) continue;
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
        // What handling queued for other links (a reset after a new
        // configuration, a passed-on forecast) goes out now; a link that
        // was only waiting for that to close is closed.
        for (int r = 0; r < 3; ++r) {
            Link &l = *byRole[r];
            if (h->dropIfOverflowed(r, l)) continue;
            if (l.fd < 0 || l.connecting || l.out.empty()) continue;
            if (!writeLink(l))
                h->drop(r, l,
                        r == PREV   ? "connection to the previous machine lost"
                        : r == NEXT ? "connection to the next machine lost"
                                    : "");
            else if (l.closeAfterSend && l.out.empty())
                h->drop(r, l, "connection closed after a notification");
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
typedef std::function<std::string(qvHermes *)> Builder;
typedef std::initializer_list<std::pair<int, int>> Transitions;

// A signal towards a neighbour: allowed in the given states, moves to the
// state the table gives, queues the message the builder makes (under the
// instance's lock, only when the signal goes out).
int signal(qvHermes *h, int side, const Builder &build, Transitions transitions) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::vector<std::function<void()>> calls;
    int result = RUVO_ERROR_PROTOCOL;
    {
        std::lock_guard<std::mutex> lock(h->mutex);
        Link &l = h->links[side];
        if (l.fd < 0 || l.connecting || l.state < QV_HERMES_NOT_AVAILABLE_NOT_READY) return RUVO_ERROR_NO_CONNECTION;
        for (const auto &t : transitions)
            if (l.state == t.first) {
                h->send(l, build(h));
                // A peer that stopped reading gets nothing more: the link
                // thread closes the connection.
                if (l.overflowed) {
                    result = RUVO_ERROR_NO_CONNECTION;
                    break;
                }
                h->setState(side, t.second);
                result = RUVO_OK;
                break;
            }
        calls.swap(h->pending);
    }
    h->poke();
    for (auto &c : calls) c();
    return result;
}

int signal(qvHermes *h, int side, const std::string &msg, Transitions transitions) {
    return signal(
        h, side, [&msg](qvHermes *) { return msg; }, transitions);
}

// The board handed over leaves this machine: it is remembered for the next
// machine's queries and no longer held.
void boardHandedOver(qvHermes *h) {
    if (h->offered.empty()) return;
    if (h->board.count("BoardId") && h->board["BoardId"] == h->offered["BoardId"]) h->board.clear();
    h->handedOver.push_front(h->offered);
    if (h->handedOver.size() > 16) h->handedOver.pop_back();
    h->offered.clear();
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

namespace {
// The addresses of a host (none for null or ""); false when it has none.
bool resolveAll(const char *host, std::vector<in_addr> *out) {
    if (!host || !*host) return true;
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    for (addrinfo *r = res; r; r = r->ai_next) out->push_back(reinterpret_cast<sockaddr_in *>(r->ai_addr)->sin_addr);
    freeaddrinfo(res);
    return true;
}
}  // namespace

QV_API int qv_hermes_set_next_peer(qvHermes *h, const char *host) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::vector<in_addr> allowed;
    if (!resolveAll(host, &allowed)) return RUVO_ERROR_INVALID_INPUT;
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
        h->configPort = next_port + 1;
        h->configListenFd = listenOn(h->configPort);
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
    return signal(h, NEXT,
                  [](qvHermes *h) {
                      h->offered = h->boardToAnnounce();
                      return message("BoardAvailable", asList(h->offered));
                  },
                  {{QV_HERMES_NOT_AVAILABLE_NOT_READY, QV_HERMES_BOARD_AVAILABLE},
                   {QV_HERMES_MACHINE_READY, QV_HERMES_AVAILABLE_AND_READY}});
}

QV_API int qv_hermes_set_next_TransportFinished(qvHermes *h) {
    return signal(h, NEXT,
                  [](qvHermes *h) {
                      Attributes a = {{"TransferState", "3"}};
                      if (h->offered.count("BoardId")) a["BoardId"] = h->offered["BoardId"];
                      boardHandedOver(h);
                      return message("TransportFinished", asList(a));
                  },
                  {{QV_HERMES_TRANSPORTING, QV_HERMES_TRANSPORT_FINISHED},
                   {QV_HERMES_TRANSPORT_STOPPED, QV_HERMES_NOT_AVAILABLE_NOT_READY}});
}

QV_API int qv_hermes_set_next_BoardForecast(qvHermes *h) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(h->mutex);
        const Link &l = h->links[NEXT];
        if (l.fd < 0 || l.connecting || l.state < QV_HERMES_NOT_AVAILABLE_NOT_READY) return RUVO_ERROR_NO_CONNECTION;
        if (!h->nextTakesForecasts) return RUVO_ERROR_NOT_SUPPORTED;
        if (!h->nextTakesForecastNow()) return RUVO_ERROR_PROTOCOL;
        // The board held here, else the one the previous machine announced,
        // else a new one that the later board-available message names too.
        const Attributes b = !h->board.empty() || h->forecast.empty() ? h->boardToAnnounce() : h->forecast;
        h->sendForecast(b, std::to_string(++h->forecastCounter), "");
        calls.swap(h->pending);
    }
    h->poke();
    for (auto &c : calls) c();
    return RUVO_OK;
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
    return signal(h, PREV,
                  [](qvHermes *h) {
                      return message("StartTransport", {{"BoardId", h->board["BoardId"]}});
                  },
                  {{QV_HERMES_AVAILABLE_AND_READY, QV_HERMES_TRANSPORTING}});
}

QV_API int qv_hermes_set_prev_StopTransport(qvHermes *h) {
    return signal(h, PREV,
                  [](qvHermes *h) {
                      return message("StopTransport", {{"TransferState", "3"}, {"BoardId", h->board["BoardId"]}});
                  },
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

namespace {
int copyBoardInfo(const Attributes &b, char *board_id, int board_id_size, char *product, int product_size) {
    auto get = [&b](const char *k) {
        auto it = b.find(k);
        return it == b.end() ? std::string() : it->second;
    };
    const std::string id = get("BoardId");
    if (board_id && board_id_size > 0) std::snprintf(board_id, size_t(board_id_size), "%s", id.c_str());
    if (product && product_size > 0) std::snprintf(product, size_t(product_size), "%s", get("ProductTypeId").c_str());
    return id.empty() ? RUVO_ERROR_NO_MORE_DATA : RUVO_OK;
}
}  // namespace

QV_API int qv_hermes_get_curr_board_info(qvHermes *h, char *board_id, int board_id_size, char *product,
                                         int product_size) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    return copyBoardInfo(h->board, board_id, board_id_size, product, product_size);
}

QV_API int qv_hermes_get_forecast_info(qvHermes *h, char *board_id, int board_id_size, char *product,
                                       int product_size) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    return copyBoardInfo(h->forecast, board_id, board_id_size, product, product_size);
}

QV_API int qv_hermes_set_configuration_peer(qvHermes *h, const char *host) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::vector<in_addr> allowed;
    if (!resolveAll(host, &allowed)) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->configAllowed = allowed;
    return RUVO_OK;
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
QV_API_CXX int qv_hermes_wx_get_forecast_info(qvHermes *h, wxString *board_id, wxString *product) {
    char b[256] = "", p[256] = "";
    int r = qv_hermes_get_forecast_info(h, b, sizeof b, p, sizeof p);
    if (board_id) *board_id = wxString::FromUTF8(b);
    if (product) *product = wxString::FromUTF8(p);
    return r;
}

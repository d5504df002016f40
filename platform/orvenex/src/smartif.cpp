// The smart interface: every report becomes one JSON object on a line of its
// own, sent over TCP to the configured endpoint by the link's own thread.
// Reports made while the endpoint is away are kept (the newest 1000) and go
// out after the next connect.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "link_thread.h"
#include "orvenex.h"

namespace {

constexpr size_t kMaxQueued = 1000;

// Shared by the calling threads and the link's thread; the mutex guards every field. The condition
// variable serves both directions: a new report or a stop wakes the thread, and a finished connect
// wakes a caller waiting in qv_if_open_connections.
struct IfState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> queue;
    std::string machine, host = "127.0.0.1";
    int port = 7420;
    bool started = false, stop = false, connected = false;
    // Counts finished connects, failed ones too, so that the opener can tell "tried and failed"
    // from "not tried yet".
    int attempts = 0;
};

// Connects without blocking for longer than one poll step at a time, so that
// a stop request is seen while a connect hangs.
int connectTo(IfState *s, const std::string &host, int port) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return -1;
    int fd = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        freeaddrinfo(res);
        return -1;
    }
    int rc = connect(fd, res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    // On a non-blocking socket EINPROGRESS is the normal answer: the connect goes on and the loop
    // below waits for its end.
    if (rc != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    // rc stays non-zero while the connect is pending, so one that succeeded at once skips the
    // loop. 50 steps of 100 ms give it about 5 s; running out, a stop or an error all leave rc
    // non-zero, and the socket is closed below.
    for (int waited = 0; rc != 0 && waited < 5000; waited += 100) {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (s->stop) break;
        }
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 100) > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            // A writable socket only means that the connect has ended; SO_ERROR tells whether it
            // worked.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) break;
            rc = 0;
        }
    }
    if (rc != 0) {
        close(fd);
        return -1;
    }
    // The descriptor is still non-blocking and now belongs to the caller, which has to close it.
    return fd;
}

// Sends in as many pieces as the socket takes, waiting up to 2 s for room before each one. False
// can mean that part of the line is already out, so the caller must drop the connection rather
// than go on with it.
bool sendAll(int fd, const std::string &line) {
    size_t sent = 0;
    while (sent < line.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 2000) <= 0) return false;
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it
        // SIGPIPE could end the whole process.
        ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Body of the link's thread. It holds the lock except while it connects or sends, so callers of
// report() never wait for the network. Lines still queued when stop is seen are not sent.
void runInterface(std::shared_ptr<IfState> s) {
    std::string host;
    int port;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // The endpoint is read once, here; a later qv_if_set_endpoint does not reach a thread that
        // is already running.
        host = s->host;
        port = s->port;
    }
    using clock = std::chrono::steady_clock;
    int fd = -1, pauseMs = 100;
    auto nextAttempt = clock::now();
    std::unique_lock<std::mutex> lock(s->mutex);
    while (!s->stop) {
        if (fd < 0) {
            if (clock::now() < nextAttempt) {
                // Each new report notifies too and ends this wait early. The time is therefore
                // kept as a fixed point and checked again on the next turn, or a stream of reports
                // would cut the pause short.
                s->wake.wait_until(lock, nextAttempt);
                continue;
            }
            lock.unlock();
            fd = connectTo(s.get(), host, port);
            lock.lock();
            s->connected = fd >= 0;
            ++s->attempts;
            s->wake.notify_all();
            if (fd < 0) {
                nextAttempt = clock::now() + std::chrono::milliseconds(pauseMs);
                // The pauses after failures in a row are 100, 200, 400, 800, 1600 and then 3000
                // ms; a successful connect starts again at 100.
                pauseMs = std::min(pauseMs * 2, 3000);
                continue;
            }
            pauseMs = 100;
        }
        if (s->queue.empty()) {
            // A report ends the wait at once; otherwise the peer is looked at about every 200 ms,
            // since an idle connection would not show its loss by a failed send.
            s->wake.wait_for(lock, std::chrono::milliseconds(200));
            // A peer that went away shows as a readable socket with nothing to read.
            pollfd p{fd, POLLIN, 0};
            char b[256];
            // Neither call blocks, as the lock is held here. Bytes the peer sends are read and
            // dropped; only a result of 0, the orderly end of the stream, counts as closed.
            if (poll(&p, 1, 0) > 0 && recv(fd, b, sizeof b, MSG_DONTWAIT) == 0) {
                close(fd);
                fd = -1;
                s->connected = false;
            }
            continue;
        }
        std::string line = s->queue.front();
        lock.unlock();
        bool ok = sendAll(fd, line);
        lock.lock();
        if (ok) {
            s->queue.pop_front();
        } else {
            // nextAttempt already lies in the past, so the next turn connects again without a
            // pause.
            close(fd);
            fd = -1;
            s->connected = false;
        }
    }
    s->connected = false;
    lock.unlock();
    if (fd >= 0) close(fd);
}

// Appends the text in quotes, with null written as an empty string. Escaping line breaks also
// keeps the framing: a raw one inside a value would split the object over two lines.
void appendJsonString(std::string *out, const char *text) {
    out->push_back('"');
    // Read as unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters
    // below 0x20; they pass through unchanged.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; ++p) {
        switch (*p) {
            case '"':
                *out += "\\\"";
                break;
            case '\\':
                *out += "\\\\";
                break;
            case '\n':
                *out += "\\n";
                break;
            case '\r':
                *out += "\\r";
                break;
            case '\t':
                *out += "\\t";
                break;
            default:
                if (*p < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", *p);
                    *out += u;
                } else {
                    out->push_back(char(*p));
                }
        }
    }
    out->push_back('"');
}

// JSON has no NaN or infinity, so these become null. 17 significant digits are enough to get the
// same double back, at the price of longer text: 0.1 is written as 0.10000000000000001.
std::string number(double v) {
    if (!std::isfinite(v)) return "null";
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// One field of a report: a name and its JSON value text.
struct Field {
    // Not owned: the name must live until report() has copied it into the line. The callers here
    // pass literals.
    const char *name;
    std::string json;
};

Field text(const char *name, const char *value) {
    std::string j;
    appendJsonString(&j, value);
    return {name, j};
}
Field integer(const char *name, long long v) { return {name, std::to_string(v)}; }
Field real(const char *name, double v) { return {name, number(v)}; }

}  // namespace

// The handle given to callers. The state is held by shared_ptr because the thread keeps a
// reference of its own.
struct qvIf {
    std::shared_ptr<IfState> state = std::make_shared<IfState>();
    orvenex::LinkThread thread;
};

namespace {

// Builds the line and queues it, connected or not. For machine M1, qv_if_set_slices(h, 10, 3)
// gives {"event":"slices","machine":"M1","total":10,"done":3} and a line break.
// RUVO_ERROR_NO_CONNECTION therefore means "queued for later", not "lost".
int report(qvIf *h, const char *event, std::initializer_list<Field> fields) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    auto &s = *h->state;
    // Taken before the line is built, because the machine name may be changed by another thread
    // meanwhile.
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string line = "{\"event\":";
    appendJsonString(&line, event);
    line += ",\"machine\":";
    appendJsonString(&line, s.machine.c_str());
    for (const Field &f : fields) {
        line += ",";
        appendJsonString(&line, f.name);
        line += ":" + f.json;
    }
    line += "}\n";
    // When full, the oldest line makes room for the new one.
    if (s.queue.size() >= kMaxQueued) s.queue.pop_front();
    s.queue.push_back(std::move(line));
    s.wake.notify_all();
    return s.connected ? RUVO_OK : RUVO_ERROR_NO_CONNECTION;
}

}  // namespace

QV_API qvIf *qv_if_create_instance(const char *machine) {
    try {
        auto *h = new qvIf;
        h->state->machine = machine ? machine : "";
        // The environment may replace the default endpoint with host:port. A port that is no
        // number (atoi gives 0) or out of range leaves both defaults as they are.
        if (const char *env = std::getenv("ORVENEX_IF_ENDPOINT")) {
            std::string e = env;
            // Split at the last colon, so a host with colons of its own works: "::1:7500" gives
            // host "::1" and port 7500.
            size_t colon = e.rfind(':');
            if (colon != std::string::npos && colon > 0) {
                int port = std::atoi(e.c_str() + colon + 1);
                if (port > 0 && port <= 65535) {
                    h->state->host = e.substr(0, colon);
                    h->state->port = port;
                }
            }
        }
        return h;
    } catch (...) {
        return nullptr;
    }
}

// Has to come before qv_if_open_connections, whose thread copies the endpoint when it starts.
QV_API int qv_if_set_endpoint(qvIf *h, const char *host, int port) {
    if (!h || !host || !*host || port <= 0 || port > 65535) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->state->mutex);
    h->state->host = host;
    h->state->port = port;
    return RUVO_OK;
}

QV_API int qv_if_open_connections(qvIf *h) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    auto s = h->state;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Only the first call starts the thread; later ones just tell whether the link is up.
        if (s->started) return s->connected ? RUVO_OK : RUVO_ERROR_NO_CONNECTION;
        s->started = true;
    }
    try {
        // The lambda captures the shared_ptr by value, so the state lives as long as the thread
        // needs it, even after the handle is deleted.
        h->thread.start([s] { runInterface(s); });
    } catch (...) {
        return RUVO_ERROR_NO_RESOURCES;
    }
    std::unique_lock<std::mutex> lock(s->mutex);
    // Gives the first connect up to 1 s to finish. If it takes longer or fails, the caller gets
    // RUVO_ERROR_NO_CONNECTION while the thread goes on trying.
    s->wake.wait_for(lock, std::chrono::seconds(1), [&] { return s->attempts > 0; });
    return s->connected ? RUVO_OK : RUVO_ERROR_NO_CONNECTION;
}

QV_API void qv_if_delete_instance(qvIf *h) {
    if (!h) return;
    {
        std::lock_guard<std::mutex> lock(h->state->mutex);
        h->state->stop = true;
        // Wakes a thread that is pausing between connects or waiting for reports, so that it sees
        // the stop at once.
        h->state->wake.notify_all();
    }
    h->thread.stop(2000);
    delete h;
}

// The setters from here on only name the event and its fields; report() checks the handle and does
// the rest.
QV_API int qv_if_set_state(qvIf *h, int state) { return report(h, "state", {integer("state", state)}); }
QV_API int qv_if_set_parts(qvIf *h, int parts) { return report(h, "parts", {integer("parts", parts)}); }
QV_API int qv_if_set_cycle_time(qvIf *h, int ms) { return report(h, "cycle_time", {integer("ms", ms)}); }
QV_API int qv_if_set_slices(qvIf *h, int total, int done) {
    return report(h, "slices", {integer("total", total), integer("done", done)});
}
QV_API int qv_if_set_machine_identifier(qvIf *h, const char *name) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    {
        // In a block of its own because report() locks the same mutex, which is not recursive. The
        // name changes first, so the "machine" event already carries the new one.
        std::lock_guard<std::mutex> lock(h->state->mutex);
        h->state->machine = name ? name : "";
    }
    return report(h, "machine", {});
}
QV_API int qv_if_set_product_identifier(qvIf *h, const char *product) {
    return report(h, "product", {text("product", product)});
}
QV_API int qv_if_set_error(qvIf *h, const char *t) { return report(h, "error", {text("text", t)}); }
QV_API int qv_if_set_hermes_notification(qvIf *h, int type, int severity, const char *t, int code) {
    return report(h, "hermes_notification",
                  {integer("type", type), integer("severity", severity), text("text", t), integer("code", code)});
}
QV_API int qv_if_set_maintenance_overdue(qvIf *h, const char *device) {
    return report(h, "maintenance_overdue", {text("device", device)});
}
QV_API int qv_if_set_maintenance_due(qvIf *h, const char *device, double remaining, int unit) {
    return report(h, "maintenance_due", {text("device", device), real("remaining", remaining), integer("unit", unit)});
}
QV_API int qv_if_set_process_info_data(qvIf *h, int index, double value, const char *name, const char *unit) {
    return report(h, "process_value",
                  {integer("index", index), real("value", value), text("name", name), text("unit", unit)});
}
QV_API int qv_if_send_trace_data(qvIf *h, const char *name, const char *value) {
    return report(h, "trace", {text("name", name), text("value", value)});
}
// Only the event name differs from qv_if_send_trace_data; nothing is joined to an earlier value
// here.
QV_API int qv_if_append_trace_data(qvIf *h, const char *name, const char *value) {
    return report(h, "trace_append", {text("name", name), text("value", value)});
}
QV_API int qv_if_set_hermes_trace_info(qvIf *h, const char *board_id, const char *product) {
    return report(h, "hermes_board", {text("board_id", board_id), text("product", product)});
}

// The pointer is good only until the end of the full expression, which covers the call it is
// passed to. That is enough, as the C functions copy the text before they return.
#define U8(s) (s).utf8_str().data()
QV_API_CXX qvIf *qv_if_wx_create_instance(const wxString &machine) { return qv_if_create_instance(U8(machine)); }
QV_API_CXX int qv_if_wx_set_machine_identifier(qvIf *h, const wxString &n) {
    return qv_if_set_machine_identifier(h, U8(n));
}
QV_API_CXX int qv_if_wx_set_product_identifier(qvIf *h, const wxString &p) {
    return qv_if_set_product_identifier(h, U8(p));
}
QV_API_CXX int qv_if_wx_set_error(qvIf *h, const wxString &t) { return qv_if_set_error(h, U8(t)); }
QV_API_CXX int qv_if_wx_set_hermes_notification(qvIf *h, int type, int severity, const wxString &t, int code) {
    return qv_if_set_hermes_notification(h, type, severity, U8(t), code);
}
QV_API_CXX int qv_if_wx_set_maintenance_overdue(qvIf *h, const wxString &d) {
    return qv_if_set_maintenance_overdue(h, U8(d));
}
QV_API_CXX int qv_if_wx_set_maintenance_due(qvIf *h, const wxString &d, double remaining, int unit) {
    return qv_if_set_maintenance_due(h, U8(d), remaining, unit);
}
QV_API_CXX int qv_if_wx_set_process_info_data(qvIf *h, int index, double value, const wxString &name,
                                              const wxString &unit) {
    return qv_if_set_process_info_data(h, index, value, U8(name), U8(unit));
}
QV_API_CXX int qv_if_wx_send_trace_data(qvIf *h, const wxString &n, const wxString &v) {
    return qv_if_send_trace_data(h, U8(n), U8(v));
}
QV_API_CXX int qv_if_wx_append_trace_data(qvIf *h, const wxString &n, const wxString &v) {
    return qv_if_append_trace_data(h, U8(n), U8(v));
}
QV_API_CXX int qv_if_wx_set_hermes_trace_info(qvIf *h, const wxString &b, const wxString &p) {
    return qv_if_set_hermes_trace_info(h, U8(b), U8(p));
}

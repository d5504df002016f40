// MQTT reports on libmosquitto. One thread per client owns the mosquitto
// object: it connects, reconnects with a growing pause, and sends what the
// callers queued. Callers only touch the queue, so a broker that is down or
// a connect that hangs never holds up the marking run. What happens to the
// connection (lost, back, login refused, reports given up) goes to the
// caller's event callback, from this thread and outside every lock of ours.
//
// Every report is accounted for: it is delivered once the broker has
// acknowledged it, or it is counted as dropped. A report handed to the
// connection stays ours until the broker's acknowledgement: when the
// connection goes first, it goes back to the front of the queue and is sent
// again on the next connection (so it may arrive twice, never not at all);
// when the link is closed first, it counts as dropped. Each connection gets
// a fresh mosquitto object, so that no report waits inside the library
// where it could be neither sent again nor counted.
#include <mosquitto.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "link_thread.h"
#include "orvenex.h"

namespace {

constexpr size_t kMaxQueued = 1000;
// Reports handed to the connection and not yet acknowledged, at most.
constexpr size_t kMaxInFlight = 20;
// How long closing the link waits for the reports still to go out.
constexpr auto kDrainOnClose = std::chrono::milliseconds(1000);

typedef std::pair<std::string, std::string> Report;  // topic, payload

struct MqttEvent {
    int kind, code;
    std::string text;
};

struct MqttState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Report> queue;
    // Handed to the connection, waiting for the broker's acknowledgement,
    // oldest first, with their message ids.
    std::deque<std::pair<int, Report>> inFlight;
    // How many reports of each topic are queued, so that a full queue finds
    // the ones a newer report has replaced.
    std::unordered_map<std::string, size_t> queuedPerTopic;
    size_t dropped = 0;  // since the last REPORTS_DROPPED event
    std::string clientId, user, password, caFile, host;
    bool caUnusable = false;  // a CA file was named that cannot be read
    int port = 0;
    bool started = false;
    bool stop = false;
    bool connected = false;
    bool everConnected = false;
    int lastRefusal = 0;                     // the broker's last refusal, told once until it changes
    int attempts = 0;                        // connect outcomes seen, for open's wait
    int failure = RUVO_ERROR_NO_CONNECTION;  // what open reports when not connected
    std::vector<MqttEvent> events;           // for the callback, outside the lock

    // Held while the callback runs, so that clearing it waits for a call in progress.
    std::mutex callbackMutex;
    qv_mqtt_event_fn callback = nullptr;
    void *callbackUser = nullptr;
};

// Under s->mutex.
void noteEvent(MqttState *s, int kind, int code, const std::string &text) { s->events.push_back({kind, code, text}); }

void deliverEvents(MqttState *s) {
    std::vector<MqttEvent> events;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        events.swap(s->events);
    }
    if (events.empty()) return;
    std::lock_guard<std::mutex> lock(s->callbackMutex);
    if (!s->callback) return;
    for (const MqttEvent &e : events) s->callback(e.kind, e.code, e.text.c_str(), s->callbackUser);
}

// Under s->mutex: a dropped count not yet told.
void noteDropped(MqttState *s) {
    if (s->dropped == 0) return;
    noteEvent(s, QV_MQTT_EVENT_REPORTS_DROPPED, int(std::min<size_t>(s->dropped, 0x7FFFFFFF)), "");
    s->dropped = 0;
}

// Under s->mutex: the connection is down; told once per loss.
void noteDown(MqttState *s, const char *reason) {
    if (s->connected) noteEvent(s, QV_MQTT_EVENT_CONNECTION_LOST, 0, reason);
    s->connected = false;
}

// Under s->mutex: the queue is brought back to its size; a report that a
// newer one of its topic has replaced goes first, so the newest state,
// project and error stay.
void trimQueue(MqttState *s) {
    while (s->queue.size() > kMaxQueued) {
        auto superseded = [&](const Report &m) { return s->queuedPerTopic[m.first] > 1; };
        auto victim = std::find_if(s->queue.begin(), s->queue.end(), superseded);
        if (victim == s->queue.end()) victim = s->queue.begin();
        auto count = s->queuedPerTopic.find(victim->first);
        if (count != s->queuedPerTopic.end() && --count->second == 0) s->queuedPerTopic.erase(count);
        s->queue.erase(victim);
        ++s->dropped;
    }
}

// Under s->mutex: reports the lost connection did not get acknowledged go
// back in front of the queue, in their order, to be sent again.
void requeueInFlight(MqttState *s) {
    for (auto it = s->inFlight.rbegin(); it != s->inFlight.rend(); ++it) {
        ++s->queuedPerTopic[it->second.first];
        s->queue.push_front(std::move(it->second));
    }
    s->inFlight.clear();
    trimQueue(s);
}

// Under s->mutex: takes the oldest queued report off the queue.
Report takeFront(MqttState *s) {
    Report r = std::move(s->queue.front());
    s->queue.pop_front();
    auto count = s->queuedPerTopic.find(r.first);
    if (count != s->queuedPerTopic.end() && --count->second == 0) s->queuedPerTopic.erase(count);
    return r;
}

// The broker acknowledged a report: it is delivered.
void onPublish(mosquitto *, void *obj, int mid) {
    auto *s = static_cast<MqttState *>(obj);
    std::lock_guard<std::mutex> lock(s->mutex);
    for (auto it = s->inFlight.begin(); it != s->inFlight.end(); ++it)
        if (it->first == mid) {
            s->inFlight.erase(it);
            break;
        }
    s->wake.notify_all();
}

void onConnect(mosquitto *, void *obj, int rc) {
    auto *s = static_cast<MqttState *>(obj);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->connected = rc == 0;
    ++s->attempts;
    if (rc == 0) {
        noteEvent(s, QV_MQTT_EVENT_CONNECTED, s->everConnected ? 1 : 0, "");
        noteDropped(s);
        s->everConnected = true;
        s->lastRefusal = 0;
        s->failure = RUVO_ERROR_NO_CONNECTION;
    } else if (rc != s->lastRefusal) {
        // 4: bad user name or password, 5: not authorised.
        const bool login = rc == 4 || rc == 5;
        noteEvent(s, login ? QV_MQTT_EVENT_LOGIN_REFUSED : QV_MQTT_EVENT_CONNECT_REFUSED, rc,
                  mosquitto_connack_string(rc));
        s->lastRefusal = rc;
    }
    if (rc != 0) s->failure = rc == 4 || rc == 5 ? RUVO_ERROR_AUTHENTICATION : RUVO_ERROR_NO_CONNECTION;
    s->wake.notify_all();
}

void onDisconnect(mosquitto *, void *obj, int rc) {
    auto *s = static_cast<MqttState *>(obj);
    std::lock_guard<std::mutex> lock(s->mutex);
    noteDown(s, mosquitto_strerror(rc));
    s->wake.notify_all();
}

void noteFailedAttempt(MqttState *s, int rc) {
    std::lock_guard<std::mutex> lock(s->mutex);
    noteDown(s, mosquitto_strerror(rc));
    ++s->attempts;
    s->wake.notify_all();
}

// A new mosquitto object for one connection; null after the event that
// says why (the caller then stops).
mosquitto *newConnection(MqttState *s, const std::string &id, const std::string &user, const std::string &password,
                         const std::string &caFile) {
    mosquitto *m = mosquitto_new(id.empty() ? nullptr : id.c_str(), true, s);
    if (!m) {
        noteFailedAttempt(s, MOSQ_ERR_NOMEM);
        return nullptr;
    }
    mosquitto_connect_callback_set(m, onConnect);
    mosquitto_disconnect_callback_set(m, onDisconnect);
    mosquitto_publish_callback_set(m, onPublish);
    if (!user.empty()) mosquitto_username_pw_set(m, user.c_str(), password.empty() ? nullptr : password.c_str());
    // A CA that was named must be used: without it the login would go in clear.
    if (!caFile.empty() &&
        mosquitto_tls_set(m, caFile.c_str(), nullptr, nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS) {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            noteEvent(s, QV_MQTT_EVENT_TLS_FAILED, 0, caFile);
            s->failure = RUVO_ERROR_OPEN_FILE;
            ++s->attempts;
            s->wake.notify_all();
        }
        mosquitto_destroy(m);
        return nullptr;
    }
    return m;
}

// Hands queued reports to the connection while it is up, as many as may be
// unacknowledged at a time. A report the library does not take stays first
// in the queue.
void sendQueued(MqttState *s, mosquitto *m) {
    std::unique_lock<std::mutex> lock(s->mutex);
    while (s->connected && !s->queue.empty() && s->inFlight.size() < kMaxInFlight) {
        Report r = takeFront(s);
        lock.unlock();
        int mid = 0;
        const int rc =
            mosquitto_publish(m, &mid, r.first.c_str(), int(r.second.size()), r.second.data(), 1, false);
        lock.lock();
        if (rc != MOSQ_ERR_SUCCESS) {
            ++s->queuedPerTopic[r.first];
            s->queue.push_front(std::move(r));
            trimQueue(s);
            break;
        }
        s->inFlight.emplace_back(mid, std::move(r));
    }
}

void runClient(std::shared_ptr<MqttState> s) {
    std::string id, user, password, caFile, host;
    int port;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        id = s->clientId;
        user = s->user;
        password = s->password;
        caFile = s->caFile;
        host = s->host;
        port = s->port;
    }
    mosquitto *m = newConnection(s.get(), id, user, password, caFile);
    if (!m) {
        deliverEvents(s.get());
        return;
    }

    using clock = std::chrono::steady_clock;
    bool socketOpen = false;
    int pauseMs = 100;
    clock::time_point nextAttempt = clock::now();
    for (;;) {
        deliverEvents(s.get());
        {
            std::unique_lock<std::mutex> lock(s->mutex);
            if (s->stop) break;
            if (!socketOpen && clock::now() < nextAttempt) {
                s->wake.wait_until(lock, std::min(nextAttempt, clock::now() + std::chrono::milliseconds(100)));
                continue;
            }
        }
        if (!socketOpen) {
            // Non-blocking connect: the outcome arrives through the loop below.
            const int rc = mosquitto_connect_async(m, host.c_str(), port, 30);
            if (rc == MOSQ_ERR_SUCCESS) {
                socketOpen = true;
            } else {
                noteFailedAttempt(s.get(), rc);
                nextAttempt = clock::now() + std::chrono::milliseconds(pauseMs);
                pauseMs = std::min(pauseMs * 2, 3000);
                continue;
            }
        }
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (s->connected) pauseMs = 100;
        }
        sendQueued(s.get(), m);
        int rc = mosquitto_loop(m, 50, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            // Connection refused, lost or never completed: what it did not
            // acknowledge is sent again on the next one, made afresh.
            mosquitto_disconnect(m);
            socketOpen = false;
            noteFailedAttempt(s.get(), rc);
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                requeueInFlight(s.get());
            }
            mosquitto_destroy(m);
            m = newConnection(s.get(), id, user, password, caFile);
            if (!m) break;
            nextAttempt = clock::now() + std::chrono::milliseconds(pauseMs);
            pauseMs = std::min(pauseMs * 2, 3000);
        }
    }
    if (m && socketOpen) {
        // What was queued before the stop may still go out, for a short
        // time; what has not been acknowledged by then counts as dropped.
        const auto deadline = clock::now() + kDrainOnClose;
        while (clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                if (!s->connected || (s->queue.empty() && s->inFlight.empty())) break;
            }
            sendQueued(s.get(), m);
            if (mosquitto_loop(m, 20, 1) != MOSQ_ERR_SUCCESS) break;
        }
        {
            // Our own goodbye is no lost connection.
            std::lock_guard<std::mutex> lock(s->mutex);
            s->connected = false;
        }
        mosquitto_disconnect(m);
        mosquitto_loop(m, 10, 1);
    }
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->connected = false;
        requeueInFlight(s.get());
    }
    if (m) mosquitto_destroy(m);
    deliverEvents(s.get());
}

// Whether path names a regular file we can read from.
bool readableFile(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fgetc(f);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

struct qvMqtt {
    std::shared_ptr<MqttState> state = std::make_shared<MqttState>();
    orvenex::LinkThread thread;
};

QV_API qvMqtt *qv_mqtt_create_instance(const char *client_id) {
    try {
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
        auto *h = new qvMqtt;
        h->state->clientId = client_id ? client_id : "";
        return h;
    } catch (...) {
        return nullptr;
    }
}

QV_API int qv_mqtt_set_credentials(qvMqtt *h, const char *user, const char *password) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->state->mutex);
    h->state->user = user ? user : "";
    h->state->password = password ? password : "";
    return RUVO_OK;
}

QV_API int qv_mqtt_set_tls(qvMqtt *h, const char *ca_file) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::string path = ca_file ? ca_file : "";
    const bool unusable = !path.empty() && !readableFile(path);
    std::lock_guard<std::mutex> lock(h->state->mutex);
    h->state->caFile = path;
    h->state->caUnusable = unusable;
    return unusable ? RUVO_ERROR_OPEN_FILE : RUVO_OK;
}

QV_API int qv_mqtt_open_connection(qvMqtt *h, int port, const char *host) {
    if (!h || !host || !*host || port <= 0 || port > 65535) return RUVO_ERROR_INVALID_INPUT;
    auto s = h->state;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->caUnusable) return RUVO_ERROR_OPEN_FILE;
        if (s->started) return s->connected ? RUVO_OK : s->failure;
        s->host = host;
        s->port = port;
        s->started = true;
    }
    try {
        h->thread.start([s] { runClient(s); });
    } catch (...) {
        return RUVO_ERROR_NO_RESOURCES;
    }
    std::unique_lock<std::mutex> lock(s->mutex);
    s->wake.wait_for(lock, std::chrono::seconds(1), [&] { return s->attempts > 0 || s->connected; });
    return s->connected ? RUVO_OK : s->failure;
}

QV_API int qv_mqtt_publish(qvMqtt *h, const char *topic, const char *payload) {
    if (!h || !topic || !*topic) return RUVO_ERROR_INVALID_INPUT;
    auto &s = *h->state;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.queue.emplace_back(topic, payload ? payload : "");
    ++s.queuedPerTopic[s.queue.back().first];
    // A long outage: the queue gives up reports a newer one has replaced.
    trimQueue(&s);
    s.wake.notify_all();
    return s.connected ? RUVO_OK : RUVO_ERROR_NO_CONNECTION;
}

QV_API void qv_mqtt_set_event_callback(qvMqtt *h, qv_mqtt_event_fn fn, void *user) {
    if (!h) return;
    std::lock_guard<std::mutex> lock(h->state->callbackMutex);
    h->state->callback = fn;
    h->state->callbackUser = user;
}

QV_API int qv_mqtt_is_connected(qvMqtt *h) {
    if (!h) return 0;
    std::lock_guard<std::mutex> lock(h->state->mutex);
    return h->state->connected ? 1 : 0;
}

QV_API void qv_mqtt_delete_instance(qvMqtt *h) {
    if (!h) return;
    {
        std::lock_guard<std::mutex> lock(h->state->mutex);
        h->state->stop = true;
        h->state->wake.notify_all();
    }
    h->thread.stop(2000);
    {
        // Reports still queued or unacknowledged go with the instance: they
        // count as dropped.
        std::lock_guard<std::mutex> lock(h->state->mutex);
        h->state->dropped += h->state->queue.size() + h->state->inFlight.size();
        h->state->queue.clear();
        h->state->queuedPerTopic.clear();
        h->state->inFlight.clear();
        noteDropped(h->state.get());
    }
    deliverEvents(h->state.get());
    // A link thread that did not end in time keeps the state alive, but it
    // must not call back into a caller that is going away.
    qv_mqtt_set_event_callback(h, nullptr, nullptr);
    delete h;
}

QV_API_CXX qvMqtt *qv_mqtt_wx_create_instance(const wxString &client_id) {
    return qv_mqtt_create_instance(client_id.utf8_str().data());
}

QV_API_CXX int qv_mqtt_wx_set_credentials(qvMqtt *h, const wxString &user, const wxString &password) {
    return qv_mqtt_set_credentials(h, user.utf8_str().data(), password.utf8_str().data());
}

QV_API_CXX int qv_mqtt_wx_publish(qvMqtt *h, const wxString &topic, const wxString &payload) {
    return qv_mqtt_publish(h, topic.utf8_str().data(), payload.utf8_str().data());
}

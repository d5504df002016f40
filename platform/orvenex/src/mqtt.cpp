// MQTT reports on libmosquitto. One thread per client owns the mosquitto
// object: it connects, reconnects with a growing pause, and sends what the
// callers queued. Callers only touch the queue, so a broker that is down or
// a connect that hangs never holds up the marking run.
#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link_thread.h"
#include "orvenex.h"

namespace {

constexpr size_t kMaxQueued = 1000;

struct MqttState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::string, std::string>> queue;
    std::string clientId, user, password, caFile, host;
    int port = 0;
    bool started = false;
    bool stop = false;
    bool connected = false;
    int attempts = 0;  // connect outcomes seen, for open's wait
};

void onConnect(mosquitto *, void *obj, int rc) {
    auto *s = static_cast<MqttState *>(obj);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->connected = rc == 0;
    ++s->attempts;
    s->wake.notify_all();
}

void onDisconnect(mosquitto *, void *obj, int) {
    auto *s = static_cast<MqttState *>(obj);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->connected = false;
    s->wake.notify_all();
}

void noteFailedAttempt(MqttState *s) {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->connected = false;
    ++s->attempts;
    s->wake.notify_all();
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
    mosquitto *m = mosquitto_new(id.empty() ? nullptr : id.c_str(), true, s.get());
    if (!m) {
        noteFailedAttempt(s.get());
        return;
    }
    mosquitto_connect_callback_set(m, onConnect);
    mosquitto_disconnect_callback_set(m, onDisconnect);
    if (!user.empty()) mosquitto_username_pw_set(m, user.c_str(), password.empty() ? nullptr : password.c_str());
    if (!caFile.empty()) mosquitto_tls_set(m, caFile.c_str(), nullptr, nullptr, nullptr, nullptr);

    using clock = std::chrono::steady_clock;
    bool socketOpen = false;
    int pauseMs = 100;
    clock::time_point nextAttempt = clock::now();
    for (;;) {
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
            if (mosquitto_connect_async(m, host.c_str(), port, 30) == MOSQ_ERR_SUCCESS) {
                socketOpen = true;
            } else {
                noteFailedAttempt(s.get());
                nextAttempt = clock::now() + std::chrono::milliseconds(pauseMs);
                pauseMs = std::min(pauseMs * 2, 3000);
                continue;
            }
        }
        {
            std::unique_lock<std::mutex> lock(s->mutex);
            if (s->connected) {
                pauseMs = 100;
                while (!s->queue.empty()) {
                    auto message = std::move(s->queue.front());
                    s->queue.pop_front();
                    lock.unlock();
                    mosquitto_publish(m, nullptr, message.first.c_str(), int(message.second.size()),
                                      message.second.data(), 1, false);
                    lock.lock();
                }
            }
        }
        int rc = mosquitto_loop(m, 50, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            // Connection refused, lost or never completed: close it and try again later.
            mosquitto_disconnect(m);
            socketOpen = false;
            noteFailedAttempt(s.get());
            nextAttempt = clock::now() + std::chrono::milliseconds(pauseMs);
            pauseMs = std::min(pauseMs * 2, 3000);
        }
    }
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->connected = false;
    }
    if (socketOpen) {
        // Let what was queued before the stop go out before saying goodbye.
        mosquitto_loop(m, 10, 1);
        mosquitto_disconnect(m);
        mosquitto_loop(m, 10, 1);
    }
    mosquitto_destroy(m);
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
    if (!path.empty()) {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return RUVO_ERROR_OPEN_FILE;
        std::fclose(f);
    }
    std::lock_guard<std::mutex> lock(h->state->mutex);
    h->state->caFile = path;
    return RUVO_OK;
}

QV_API int qv_mqtt_open_connection(qvMqtt *h, int port, const char *host) {
    if (!h || !host || !*host || port <= 0 || port > 65535) return RUVO_ERROR_INVALID_INPUT;
    auto s = h->state;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->started) return s->connected ? RUVO_OK : RUVO_ERROR_NO_CONNECTION;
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
    return s->connected ? RUVO_OK : RUVO_ERROR_NO_CONNECTION;
}

QV_API int qv_mqtt_publish(qvMqtt *h, const char *topic, const char *payload) {
    if (!h || !topic || !*topic) return RUVO_ERROR_INVALID_INPUT;
    auto &s = *h->state;
    std::lock_guard<std::mutex> lock(s.mutex);
    // A long outage keeps the newest reports: they tell the current state.
    if (s.queue.size() >= kMaxQueued) s.queue.pop_front();
    s.queue.emplace_back(topic, payload ? payload : "");
    s.wake.notify_all();
    return s.connected ? RUVO_OK : RUVO_ERROR_NO_CONNECTION;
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

// A test subscriber on libmosquitto (link PkgConfig::MOSQUITTO): collects every message on "#".
#pragma once
#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class MqttSubscriber {
  public:
    // A lasting session (cleanSession false) keeps its subscription, and the
    // messages sent meanwhile, across a restart of a broker that keeps
    // sessions; the subscriber reconnects by itself.
    MqttSubscriber(const char *host, int port, const char *caFile = nullptr, bool cleanSession = true) {
        mosquitto_lib_init();
        m_m = mosquitto_new("skrv-test-subscriber", cleanSession, this);
        mosquitto_connect_callback_set(m_m, [](mosquitto *m, void *, int rc) {
            if (rc == 0) mosquitto_subscribe(m, nullptr, "#", 1);
        });
        mosquitto_subscribe_callback_set(m_m, [](mosquitto *, void *obj, int, int, const int *) {
            auto *self = static_cast<MqttSubscriber *>(obj);
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_subscribed = true;
            self->m_cv.notify_all();
        });
        mosquitto_message_callback_set(m_m, [](mosquitto *, void *obj, const mosquitto_message *msg) {
            auto *self = static_cast<MqttSubscriber *>(obj);
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_messages.emplace_back(
                msg->topic, std::string(static_cast<const char *>(msg->payload), size_t(msg->payloadlen)));
            self->m_cv.notify_all();
        });
        if (caFile) mosquitto_tls_set(m_m, caFile, nullptr, nullptr, nullptr, nullptr);
        mosquitto_connect(m_m, host, port, 30);
        mosquitto_loop_start(m_m);
    }
    // The disconnect ends the network thread, which is joined, not
    // cancelled: a thread cancelled inside the library can leave one of the
    // client's locks held when the client is destroyed.
    ~MqttSubscriber() {
        mosquitto_disconnect(m_m);
        mosquitto_loop_stop(m_m, false);
        mosquitto_destroy(m_m);
    }
    // The default limits only catch a hang.
    bool waitSubscribed(int ms = 30000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_subscribed; });
    }
    // Waits until at least n messages arrived; returns them all.
    std::vector<std::pair<std::string, std::string>> waitFor(size_t n, int ms = 30000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_messages.size() >= n; });
        return m_messages;
    }

  private:
    mosquitto *m_m;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_subscribed = false;
    std::vector<std::pair<std::string, std::string>> m_messages;
};

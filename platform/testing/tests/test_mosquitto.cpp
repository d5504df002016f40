/*
 * Exercises the broker helper with the real mosquitto client library. One test sends a message
 * through the broker and waits for it to come back; the other checks that two brokers use
 * different ports and that a stopped one no longer accepts connections.
 */
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "skrvtest/mosquitto.h"

namespace {

// Shared between the client's network thread, which fills it in the callbacks, and the test
// thread, which waits on changed. Its fields are accessed under lock, and it must outlive the
// client that holds its address.
struct Inbox {
    std::mutex lock;
    std::condition_variable changed;
    bool subscribed = false;
    std::string topic, payload;
};

class MosquittoRoundTrip : public skrvtest::MosquittoTest {};

TEST_F(MosquittoRoundTrip, PublishedMessageComesBack) {
    mosquitto_lib_init();
    Inbox inbox;
    mosquitto *client = mosquitto_new("skrv-test", true, &inbox);
    ASSERT_NE(client, nullptr);
    mosquitto_subscribe_callback_set(client, [](mosquitto *, void *user, int, int, const int *) {
        auto *in = static_cast<Inbox *>(user);
        std::lock_guard<std::mutex> l(in->lock);
        in->subscribed = true;
        in->changed.notify_all();
    });
    mosquitto_message_callback_set(client, [](mosquitto *, void *user, const mosquitto_message *m) {
        auto *in = static_cast<Inbox *>(user);
        std::lock_guard<std::mutex> l(in->lock);
        in->topic = m->topic;
        in->payload.assign(static_cast<const char *>(m->payload), size_t(m->payloadlen));
        in->changed.notify_all();
    });
    ASSERT_EQ(mosquitto_connect(client, broker.host(), broker.port(), 10), MOSQ_ERR_SUCCESS);
    ASSERT_EQ(mosquitto_loop_start(client), MOSQ_ERR_SUCCESS);
    ASSERT_EQ(mosquitto_subscribe(client, nullptr, "/line/+/state/", 1), MOSQ_ERR_SUCCESS);
    {
        std::unique_lock<std::mutex> l(inbox.lock);
        // The message is published without the retain flag, so it would be lost if it reached the
        // broker before the subscription did. The predicate also covers an acknowledgement that
        // arrives before the wait begins.
        ASSERT_TRUE(inbox.changed.wait_for(l, std::chrono::seconds(30), [&] { return inbox.subscribed; }));
    }
    ASSERT_EQ(mosquitto_publish(client, nullptr, "/line/m1/state/", 5, "READY", 1, false), MOSQ_ERR_SUCCESS);
    {
        std::unique_lock<std::mutex> l(inbox.lock);
        // The + in the subscription stands for exactly one topic level, here m1.
        ASSERT_TRUE(inbox.changed.wait_for(l, std::chrono::seconds(30), [&] { return !inbox.payload.empty(); }));
        EXPECT_EQ(inbox.topic, "/line/m1/state/");
        EXPECT_EQ(inbox.payload, "READY");
    }
    mosquitto_disconnect(client);
    // Without force, this waits for the network thread to end, which needs the disconnect above.
    // After it no callback can touch inbox.
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
}

TEST(MosquittoBroker, StopsAndFreesItsPort) {
    if (!skrvtest::MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
    skrvtest::MosquittoBroker broker;
    std::string why;
    ASSERT_TRUE(broker.start(&why)) << why;
    const int port = broker.port();
    EXPECT_GT(port, 0);
    // A second broker gets a port of its own.
    skrvtest::MosquittoBroker other;
    // Started while the first broker still holds its port, so the two must differ.
    ASSERT_TRUE(other.start(&why)) << why;
    EXPECT_NE(other.port(), port);
    broker.stop();
    EXPECT_FALSE(broker.running());
    // Nothing listens on the old port any more.
    mosquitto_lib_init();
    mosquitto *client = mosquitto_new(nullptr, true, nullptr);
    EXPECT_NE(mosquitto_connect(client, "127.0.0.1", port, 10), MOSQ_ERR_SUCCESS);
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
}

}  // namespace

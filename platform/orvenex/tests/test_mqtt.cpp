#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "skrvtest/mqtt_subscriber.h"
#include "orvenex.h"
#include "skrvtest/mosquitto.h"
#include "skrvtest/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only a hang takes this long. The offline tests repeat their calls often
// enough that a call waiting on the network each time (even for a few tens
// of milliseconds) would add up to more.
constexpr auto kHang = std::chrono::seconds(30);

class OrvenexMqtt : public skrvtest::MosquittoTest {};

TEST_F(OrvenexMqtt, PublishesInOrderAndReconnectsAfterBrokerRestart) {
    MqttSubscriber sub(broker.host(), broker.port());
    ASSERT_TRUE(sub.waitSubscribed(30000));
    qvMqtt *h = qv_mqtt_create_instance("M1");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(qv_mqtt_set_credentials(h, "user", "secret"), RUVO_OK);
    ASSERT_EQ(qv_mqtt_open_connection(h, broker.port(), broker.host()), RUVO_OK);
    EXPECT_EQ(qv_mqtt_is_connected(h), 1);
    EXPECT_EQ(qv_mqtt_publish(h, "/l/M1/state/", "MARKING"), RUVO_OK);
    EXPECT_EQ(qv_mqtt_publish(h, "/l/M1/ctime/", "1234"), RUVO_OK);
    EXPECT_EQ(qv_mqtt_publish(h, "/l/M1/state/", "READY"), RUVO_OK);
    auto got = sub.waitFor(3, 30000);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(std::string("/l/M1/state/"), std::string("MARKING")));
    EXPECT_EQ(got[1], std::make_pair(std::string("/l/M1/ctime/"), std::string("1234")));
    EXPECT_EQ(got[2], std::make_pair(std::string("/l/M1/state/"), std::string("READY")));

    std::string why;
    ASSERT_TRUE(broker.restart(&why)) << why;
    MqttSubscriber sub2(broker.host(), broker.port());
    ASSERT_TRUE(sub2.waitSubscribed(30000));
    // Reports made while the link is away are kept and sent once it is back.
    qv_mqtt_publish(h, "/l/M1/parts/", "7");
    const auto deadline = Clock::now() + kHang;
    while (!qv_mqtt_is_connected(h) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(qv_mqtt_is_connected(h), 1);
    auto after = sub2.waitFor(1, 30000);
    ASSERT_GE(after.size(), 1u);
    EXPECT_EQ(after.back(), std::make_pair(std::string("/l/M1/parts/"), std::string("7")));
    qv_mqtt_delete_instance(h);
}

// Every report is delivered or counted as dropped, whenever the broker
// goes away and comes back: twenty short runs, each with outages at random
// moments while reports are made. The broker keeps the subscriber's session
// across a stop, so what it acknowledged reaches the subscriber.
TEST_F(OrvenexMqtt, EveryReportIsDeliveredOrCountedAsDroppedWhateverTheOutages) {
    broker.keepSessions(true);
    std::string why;
    ASSERT_TRUE(broker.restart(&why)) << why;
    MqttSubscriber sub(broker.host(), broker.port(), nullptr, false);
    ASSERT_TRUE(sub.waitSubscribed(30000));
    std::mt19937 random(20261215);
    constexpr int kReports = 150;
    const char *topics[] = {"/l/M1/state/", "/l/M1/parts/", "/l/M1/ctime/"};
    for (int run = 0; run < 20; ++run) {
        std::atomic<int> dropped{0};
        qvMqtt *h = qv_mqtt_create_instance(("M1-" + std::to_string(run)).c_str());
        qv_mqtt_set_event_callback(
            h,
            [](int event, int code, const char *, void *user) {
                if (event == QV_MQTT_EVENT_REPORTS_DROPPED) *static_cast<std::atomic<int> *>(user) += code;
            },
            &dropped);
        qv_mqtt_open_connection(h, broker.port(), broker.host());
        // Outages start and end at random reports.
        std::set<int> switches;
        while (switches.size() < 4) switches.insert(int(random() % kReports));
        const std::string prefix = "r" + std::to_string(run) + "-";
        for (int i = 0; i < kReports; ++i) {
            if (switches.count(i) && broker.running()) {
                broker.stop();
            } else if (switches.count(i) && !broker.resume(&why)) {
                qv_mqtt_delete_instance(h);
                FAIL() << why;
            }
            qv_mqtt_publish(h, topics[i % 3], (prefix + std::to_string(i)).c_str());
            // Mostly in bursts, so that reports are on their way when the broker goes.
            if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        }
        // Some runs end in an outage: what the link still holds then counts
        // as dropped when it is closed.
        const bool endsInOutage = random() % 3 == 0;
        if (endsInOutage) {
            if (broker.running()) broker.stop();
            qv_mqtt_delete_instance(h);
            h = nullptr;
        }
        if (!broker.running() && !broker.resume(&why)) {
            qv_mqtt_delete_instance(h);
            FAIL() << why;
        }
        // Whatever the link still holds goes out once it is back, and what
        // the broker took reaches the subscriber; a report that does neither
        // and is not counted is lost (only a hang waits this long).
        auto delivered = [&] {
            std::set<std::string> seen;
            for (const auto &m : sub.waitFor(0, 0))
                if (m.second.rfind(prefix, 0) == 0) seen.insert(m.second);
            return int(seen.size());
        };
        const auto deadline = Clock::now() + kHang;
        while (delivered() + dropped < kReports && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        qv_mqtt_delete_instance(h);
        EXPECT_GE(delivered() + dropped, kReports)
            << "run " << run << ": " << delivered() << " delivered, " << dropped << " counted as dropped";
    }
}

// A CA and a server certificate for 127.0.0.1, made with the openssl tool.
bool makeCertificates(const std::string &dir) {
    const std::string cmd = "cd '" + dir +
                            "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                            "-keyout ca.key -out ca.pem -days 1 -subj /CN=skrv-test-ca >/dev/null 2>&1 && "
                            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key "
                            "-out server.csr -subj /CN=127.0.0.1 >/dev/null 2>&1 && "
                            "printf 'subjectAltName=IP:127.0.0.1' > ext.cnf && "
                            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
                            "-days 1 -extfile ext.cnf >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

TEST_F(OrvenexMqtt, TlsWhenACaFileIsConfigured) {
    const std::string dir = skrvtest::outDir("orvenex_mqtt_tls");
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the openssl tool is not installed";
    ASSERT_TRUE(makeCertificates(dir));
    broker.setTls(dir + "/server.pem", dir + "/server.key");
    std::string why;
    ASSERT_TRUE(broker.restart(&why)) << why;
    const std::string ca = dir + "/ca.pem";
    MqttSubscriber sub(broker.host(), broker.port(), ca.c_str());
    ASSERT_TRUE(sub.waitSubscribed(30000));

    qvMqtt *plain = qv_mqtt_create_instance("plain");
    EXPECT_NE(qv_mqtt_open_connection(plain, broker.port(), broker.host()), RUVO_OK);
    qv_mqtt_delete_instance(plain);

    qvMqtt *h = qv_mqtt_create_instance("M1");
    ASSERT_EQ(qv_mqtt_set_tls(h, ca.c_str()), RUVO_OK);
    ASSERT_EQ(qv_mqtt_open_connection(h, broker.port(), broker.host()), RUVO_OK);
    EXPECT_EQ(qv_mqtt_publish(h, "/l/M1/state/", "READY"), RUVO_OK);
    auto got = sub.waitFor(1, 30000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, "READY");
    qv_mqtt_delete_instance(h);
}

// A CA file that was named but cannot be used: no connection at all, not
// even a plain one, whether it is unusable when named or when connecting.
TEST_F(OrvenexMqtt, AnUnusableCaFileConnectsNothing) {
    MqttSubscriber sub(broker.host(), broker.port());
    ASSERT_TRUE(sub.waitSubscribed(30000));
    const std::string dir = skrvtest::outDir("orvenex_mqtt_ca");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/folder.pem");
    for (const std::string &ca : {dir + "/missing.pem", dir + "/folder.pem"}) {
        qvMqtt *h = qv_mqtt_create_instance("M1");
        EXPECT_EQ(qv_mqtt_set_tls(h, ca.c_str()), RUVO_ERROR_OPEN_FILE) << ca;
        EXPECT_EQ(qv_mqtt_open_connection(h, broker.port(), broker.host()), RUVO_ERROR_OPEN_FILE) << ca;
        qv_mqtt_publish(h, "/l/M1/state/", "READY");
        qv_mqtt_delete_instance(h);
    }

    struct seen {
        std::mutex lock;
        std::vector<std::pair<int, std::string>> events;
    } events;
    const std::string vanishing = dir + "/vanishing.pem";
    { std::ofstream(vanishing) << "-----BEGIN CERTIFICATE-----\n"; }
    qvMqtt *h = qv_mqtt_create_instance("M1");
    qv_mqtt_set_event_callback(
        h,
        [](int event, int, const char *text, void *user) {
            auto *e = static_cast<seen *>(user);
            std::lock_guard<std::mutex> lock(e->lock);
            e->events.emplace_back(event, text);
        },
        &events);
    ASSERT_EQ(qv_mqtt_set_tls(h, vanishing.c_str()), RUVO_OK);
    std::filesystem::remove(vanishing);
    EXPECT_EQ(qv_mqtt_open_connection(h, broker.port(), broker.host()), RUVO_ERROR_OPEN_FILE);
    qv_mqtt_publish(h, "/l/M1/state/", "READY");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(qv_mqtt_is_connected(h), 0);
    qv_mqtt_delete_instance(h);
    EXPECT_TRUE(sub.waitFor(0, 0).empty());
    std::lock_guard<std::mutex> lock(events.lock);
    ASSERT_GE(events.events.size(), 1u);
    EXPECT_EQ(events.events[0], std::make_pair(int(QV_MQTT_EVENT_TLS_FAILED), vanishing));
}

TEST(OrvenexMqttOffline, ReportsThatNeverLeaveAreCountedAsDropped) {
    int dropped = 0;
    qvMqtt *h = qv_mqtt_create_instance("M1");
    qv_mqtt_set_event_callback(
        h,
        [](int event, int code, const char *, void *user) {
            if (event == QV_MQTT_EVENT_REPORTS_DROPPED) *static_cast<int *>(user) += code;
        },
        &dropped);
    EXPECT_EQ(qv_mqtt_open_connection(h, 1, "127.0.0.1"), RUVO_ERROR_NO_CONNECTION);  // nobody listens on port 1
    for (int i = 0; i < 1005; ++i) qv_mqtt_publish(h, "/l/M1/parts/", std::to_string(i).c_str());
    qv_mqtt_delete_instance(h);
    EXPECT_EQ(dropped, 1005);  // 5 the full queue gave up, 1000 still queued at the end
}

TEST(OrvenexMqttOffline, DownBrokerNeverBlocksPublishingAndCloseIsBounded) {
    // A port nobody listens on: refused at once, retried in the background.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr *>(&a), len);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    const int port = ntohs(a.sin_port);
    close(fd);

    const auto t0 = Clock::now();
    qvMqtt *h = qv_mqtt_create_instance("M1");
    EXPECT_EQ(qv_mqtt_open_connection(h, port, "127.0.0.1"), RUVO_ERROR_NO_CONNECTION);
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(qv_mqtt_publish(h, "t", "p"), RUVO_ERROR_NO_CONNECTION);
    qv_mqtt_delete_instance(h);
    EXPECT_LT(Clock::now() - t0, kHang);
}

TEST(OrvenexMqttOffline, SilentBrokerCloseIsBounded) {
    // A listener that takes the TCP connection and never answers: the MQTT
    // connect hangs, as with a broker that has stalled.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), len), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);

    const auto t0 = Clock::now();
    qvMqtt *h = qv_mqtt_create_instance("M1");
    EXPECT_EQ(qv_mqtt_open_connection(h, ntohs(a.sin_port), "127.0.0.1"), RUVO_ERROR_NO_CONNECTION);
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(qv_mqtt_publish(h, "t", "p"), RUVO_ERROR_NO_CONNECTION);
    qv_mqtt_delete_instance(h);
    EXPECT_LT(Clock::now() - t0, kHang);
    close(listener);
}

TEST(OrvenexMqttOffline, BadArgumentsAndNullHandles) {
    EXPECT_EQ(qv_mqtt_publish(nullptr, "t", "p"), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(qv_mqtt_open_connection(nullptr, 1883, "x"), RUVO_ERROR_INVALID_INPUT);
    qvMqtt *h = qv_mqtt_create_instance("x");
    EXPECT_EQ(qv_mqtt_open_connection(h, 0, "127.0.0.1"), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(qv_mqtt_set_tls(h, "/nonexistent/ca.pem"), RUVO_ERROR_OPEN_FILE);
    EXPECT_EQ(qv_mqtt_is_connected(h), 0);
    qv_mqtt_delete_instance(h);
    qv_mqtt_delete_instance(nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hermes_peer.h"
#include "orvenex.h"

namespace {

using Clock = std::chrono::steady_clock;

bool waitState(int (*get)(qvHermes *), qvHermes *h, int state, int ms = 3000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        if (get(h) == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return get(h) == state;
}

int freePort() {
    HermesPeer p;
    return p.listenAny();
}

struct Notes {
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> list;  // code, text
    static void record(int, int code, const char *text, int, void *user) {
        auto *n = static_cast<Notes *>(user);
        std::lock_guard<std::mutex> lock(n->mutex);
        n->list.emplace_back(code, text ? text : "");
    }
    // Whether a notification with this code arrived within ms.
    bool has(int code, int ms = 2000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        do {
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (auto &e : list)
                    if (e.first == code) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < deadline);
        return false;
    }
};

// This machine downstream of a previous machine played by the test.
class HermesPrevTest : public ::testing::Test {
  protected:
    void SetUp() override {
        port = peer.listenAny();
        h = qv_hermes_create_instance("M1", 0);
        ASSERT_NE(h, nullptr);
        qv_hermes_set_notification_callback(h, Notes::record, &notes);
        ASSERT_EQ(qv_hermes_set_check_alive_period(h, 200), RUVO_OK);
        ASSERT_EQ(qv_hermes_open_connections(h, port, "127.0.0.1", 0, 0), RUVO_OK);
    }
    void TearDown() override { qv_hermes_delete_instance(h); }
    // Accepts the connection and answers the service description.
    void handshake() {
        ASSERT_TRUE(peer.accept());
        std::string sd = peer.receiveNotPing();
        ASSERT_NE(sd.find("<ServiceDescription"), std::string::npos) << sd;
        EXPECT_NE(sd.find("MachineId=\"M1\""), std::string::npos);
        ASSERT_TRUE(
            peer.sendMessage("<ServiceDescription MachineId=\"UP\" LaneId=\"1\" "
                             "Version=\"1.2\"><SupportedFeatures/></ServiceDescription>"));
        ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_NOT_AVAILABLE_NOT_READY));
    }
    HermesPeer peer;
    int port = 0;
    qvHermes *h = nullptr;
    Notes notes;
};

TEST_F(HermesPrevTest, BoardHandOverInOrderWithCheckAlive) {
    handshake();
    // Out of order from our side: nothing is sent.
    EXPECT_EQ(qv_hermes_set_prev_StartTransport(h), RUVO_ERROR_PROTOCOL);
    ASSERT_TRUE(
        peer.sendMessage("<BoardAvailable BoardId=\"B-1\" BoardIdCreatedBy=\"UP\" FailedBoard=\"1\" "
                         "ProductTypeId=\"P&amp;1\" FlippedBoard=\"1\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_BOARD_AVAILABLE));
    EXPECT_EQ(qv_hermes_set_prev_MachineReady(h), RUVO_OK);
    EXPECT_NE(peer.receiveNotPing().find("<MachineReady"), std::string::npos);
    EXPECT_EQ(qv_hermes_get_prev_state(h), QV_HERMES_AVAILABLE_AND_READY);
    EXPECT_EQ(qv_hermes_set_prev_StartTransport(h), RUVO_OK);
    std::string start = peer.receiveNotPing();
    EXPECT_NE(start.find("<StartTransport"), std::string::npos);
    EXPECT_NE(start.find("BoardId=\"B-1\""), std::string::npos);
    ASSERT_TRUE(peer.sendMessage("<TransportFinished TransferState=\"3\" BoardId=\"B-1\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_TRANSPORT_FINISHED));
    EXPECT_EQ(qv_hermes_set_prev_StopTransport(h), RUVO_OK);
    EXPECT_NE(peer.receiveNotPing().find("<StopTransport"), std::string::npos);
    EXPECT_EQ(qv_hermes_get_prev_state(h), QV_HERMES_NOT_AVAILABLE_NOT_READY);
    char board[32], product[32];
    EXPECT_EQ(qv_hermes_get_curr_board_info(h, board, sizeof board, product, sizeof product), RUVO_OK);
    EXPECT_STREQ(board, "B-1");
    EXPECT_STREQ(product, "P&1");

    // Check-alive both ways: our pings arrive, a ping of the peer is answered.
    std::string ping;
    for (int i = 0; i < 5 && ping.find("Type=\"1\"") == std::string::npos; ++i) ping = peer.receive(1000);
    EXPECT_NE(ping.find("<CheckAlive"), std::string::npos);
    ASSERT_TRUE(peer.sendMessage("<CheckAlive Type=\"1\" Id=\"77\"/>"));
    std::string pong;
    for (int i = 0; i < 5 && pong.find("Id=\"77\"") == std::string::npos; ++i) pong = peer.receive(1000);
    EXPECT_NE(pong.find("Type=\"2\""), std::string::npos) << pong;
}

TEST_F(HermesPrevTest, OutOfStateMessageGetsAProtocolErrorAndADisconnectThenTheLinkIsRetried) {
    handshake();
    ASSERT_TRUE(peer.sendMessage("<TransportFinished TransferState=\"3\" BoardId=\"B-1\"/>"));
    std::string note = peer.receiveNotPing();
    EXPECT_NE(note.find("<Notification"), std::string::npos) << note;
    EXPECT_NE(note.find("NotificationCode=\"2\""), std::string::npos) << note;
    EXPECT_TRUE(peer.waitClosed());
    ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_NOT_CONNECTED));
    EXPECT_TRUE(notes.has(2));
    // Lost connection reported and connected again.
    EXPECT_TRUE(notes.has(1));
    handshake();
}

TEST_F(HermesPrevTest, OversizedAndMalformedMessagesAreRejected) {
    handshake();
    ASSERT_TRUE(peer.sendRaw("<Hermes><Notification Description=\"" + std::string(70000, 'x')));
    EXPECT_NE(peer.receiveNotPing().find("NotificationCode=\"2\""), std::string::npos);
    EXPECT_TRUE(peer.waitClosed());
    const char *bad[] = {"<Hermes><Bogus</Hermes>", "<Hermes><MachineReady A=\"1</Hermes>", "<Nope/></Hermes>",
                         "<Hermes><BoardAvailable BoardId=\"&bad;\"/></Hermes>", "<Hermes></Hermes>"};
    for (const char *m : bad) {
        handshake();
        ASSERT_TRUE(peer.sendRaw(m));
        EXPECT_NE(peer.receiveNotPing().find("NotificationCode=\"2\""), std::string::npos) << m;
        EXPECT_TRUE(peer.waitClosed()) << m;
    }
}

// This machine upstream of a next machine played by the test.
TEST(HermesNext, BoardHandOverToTheNextMachine) {
    const int port = freePort();
    qvHermes *h = qv_hermes_create_instance("M1", 0);
    ASSERT_EQ(qv_hermes_set_product_identifier(h, "Housing"), RUVO_OK);
    ASSERT_EQ(qv_hermes_open_connections(h, 0, "", port, 0), RUVO_OK);
    HermesPeer next;
    ASSERT_TRUE(next.connectTo(port));
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_SOCKET_CONNECTED));
    EXPECT_EQ(qv_hermes_set_next_BoardAvailable(h), RUVO_ERROR_NO_CONNECTION);  // before the service descriptions
    ASSERT_TRUE(next.sendMessage("<ServiceDescription MachineId=\"DOWN\" LaneId=\"1\" Version=\"1.2\"/>"));
    EXPECT_NE(next.receiveNotPing().find("<ServiceDescription"), std::string::npos);
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_AVAILABLE_NOT_READY));
    ASSERT_TRUE(next.sendMessage("<MachineReady FailedBoard=\"0\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_MACHINE_READY));
    EXPECT_EQ(qv_hermes_set_next_TransportFinished(h), RUVO_ERROR_PROTOCOL);
    EXPECT_EQ(qv_hermes_set_next_BoardAvailable(h), RUVO_OK);
    std::string available = next.receiveNotPing();
    EXPECT_NE(available.find("<BoardAvailable"), std::string::npos);
    EXPECT_NE(available.find("ProductTypeId=\"Housing\""), std::string::npos);
    ASSERT_TRUE(next.sendMessage("<StartTransport BoardId=\"x\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_TRANSPORTING));
    EXPECT_EQ(qv_hermes_set_next_TransportFinished(h), RUVO_OK);
    EXPECT_NE(next.receiveNotPing().find("<TransportFinished"), std::string::npos);
    ASSERT_TRUE(next.sendMessage("<StopTransport TransferState=\"3\" BoardId=\"x\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_AVAILABLE_NOT_READY));
    next.closeConnection();
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_CONNECTED));
    qv_hermes_delete_instance(h);
}

TEST(HermesNext, RemoteConfigurationIsOffUnlessEnabledAndServesOnlyTheConfiguredPeer) {
    const int port = freePort();
    {
        qvHermes *h = qv_hermes_create_instance("M1", 0);
        ASSERT_EQ(qv_hermes_open_connections(h, 0, "", port, 0), RUVO_OK);
        HermesPeer c;
        EXPECT_FALSE(c.connectTo(port + 1));
        qv_hermes_delete_instance(h);
    }
    {
        qvHermes *h = qv_hermes_create_instance("M1", 0);
        ASSERT_EQ(qv_hermes_set_next_peer(h, "127.0.0.1"), RUVO_OK);
        ASSERT_EQ(qv_hermes_open_connections(h, 0, "", port, 1), RUVO_OK);
        HermesPeer c;
        ASSERT_TRUE(c.connectTo(port + 1));
        ASSERT_TRUE(c.sendMessage("<GetConfiguration/>"));
        EXPECT_NE(c.receive().find("<CurrentConfiguration MachineId=\"M1\""), std::string::npos);
        qv_hermes_delete_instance(h);
    }
    {
        qvHermes *h = qv_hermes_create_instance("M1", 0);
        ASSERT_EQ(qv_hermes_set_next_peer(h, "127.0.0.2"), RUVO_OK);  // we connect from 127.0.0.1
        ASSERT_EQ(qv_hermes_open_connections(h, 0, "", port, 1), RUVO_OK);
        HermesPeer c;
        ASSERT_TRUE(c.connectTo(port + 1));
        c.sendMessage("<GetConfiguration/>");
        EXPECT_EQ(c.receive(1000), "");
        HermesPeer next;
        ASSERT_TRUE(next.connectTo(port));
        EXPECT_TRUE(next.waitClosed());
        EXPECT_EQ(qv_hermes_get_next_state(h), QV_HERMES_NOT_CONNECTED);
        qv_hermes_delete_instance(h);
    }
}

TEST(HermesOffline, NullHandlesAndNoConnection) {
    EXPECT_EQ(qv_hermes_get_prev_state(nullptr), 0);
    EXPECT_EQ(qv_hermes_set_prev_MachineReady(nullptr), RUVO_ERROR_INVALID_INPUT);
    qvHermes *h = qv_hermes_create_instance("M1", 0);
    EXPECT_EQ(qv_hermes_set_prev_MachineReady(h), RUVO_ERROR_NO_CONNECTION);
    EXPECT_EQ(qv_hermes_get_next_state(h), 0);
    char b[8], p[8];
    EXPECT_EQ(qv_hermes_get_curr_board_info(h, b, sizeof b, p, sizeof p), RUVO_ERROR_NO_MORE_DATA);
    qv_hermes_delete_instance(h);
    qv_hermes_delete_instance(nullptr);
}

}  // namespace

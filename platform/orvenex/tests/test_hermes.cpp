/*
 * Drives a qvHermes instance through its C interface while the tests play the neighbouring
 * machines over loopback TCP. Fixtures open the instance towards a previous machine, a next
 * machine or both and exchange service descriptions; a test then sends raw messages, polls the
 * state getters and checks what the peer receives. Callbacks collect notifications, states and log
 * lines in small locked recorders, which have to outlive the instance that writes to them. A
 * previous machine must listen before the instance is opened, while a next machine connects only
 * afterwards. Waits are polls with generous limits, so a passing run rarely uses them up.
 */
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

// Polls every 5 ms until the getter reports the state. The getter is a parameter so that the same
// wait serves the link to the previous and to the next machine. A state that comes and goes
// between two polls is missed, so tests wait for states that stay until the next message or call.
bool waitState(int (*get)(qvHermes *), qvHermes *h, int state, int ms = 30000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        if (get(h) == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, for a state that was reached during the final sleep.
    return get(h) == state;
}

// Lets the kernel pick a port and gives it back at once: the listener closes when p goes out of
// scope, so the number is free on return but not reserved.
int freePort() {
    HermesPeer p;
    return p.listenAny();
}

// Collects the notifications of an instance. The callback adds to the list while the test thread
// searches it, hence the mutex.
struct Notes {
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> list;  // code, text
    static void record(int, int code, const char *text, int, void *user) {
        // The user pointer is the Notes object given at registration; the instance has to be
        // deleted before that object goes.
        auto *n = static_cast<Notes *>(user);
        std::lock_guard<std::mutex> lock(n->mutex);
        n->list.emplace_back(code, text ? text : "");
    }
    // Whether a notification with this code arrived within ms.
    bool has(int code, int ms = 30000) { return !text(code, ms).empty(); }
    // The text of the first notification with this code ("" when none came within ms).
    std::string text(int code, int ms = 30000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        // Looks before it checks the time, so a limit of 0 still makes one pass: has(2, 0) asks
        // whether the code has come so far.
        do {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // An empty text is returned as a single space, because "" already means that
                // nothing came and has() relies on the difference.
                for (auto &e : list)
                    if (e.first == code) return e.second.empty() ? std::string(" ") : e.second;
            }
            // Sleeps with the lock released, or the callback could not add the entry being waited
            // for.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < deadline);
        return std::string();
    }
};

// State reports of one neighbour: (state, value) pairs.
struct Events {
    std::mutex mutex;
    std::vector<std::pair<int, int>> list;
    static void record(int state, int value, void *context) {
        auto *e = static_cast<Events *>(context);
        std::lock_guard<std::mutex> lock(e->mutex);
        e->list.emplace_back(state, value);
    }
    // Searches all reports so far, not just the latest, so an event that has been followed by
    // others is still found.
    bool has(int state, int value, int ms = 30000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        do {
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (auto &e : list)
                    if (e.first == state && e.second == value) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < deadline);
        return false;
    }
};

// The value of an attribute in a message ("" when it is missing).
std::string attr(const std::string &m, const std::string &key) {
    // The leading blank makes the key match as a whole: asked for "Id", it skips BoardId="B-7" and
    // finds only an attribute named exactly Id.
    const std::string k = " " + key + "=\"";
    const size_t at = m.find(k);
    if (at == std::string::npos) return std::string();
    const size_t start = at + k.size();
    // The value is returned as it stands in the message, with entities such as &amp; not decoded.
    // The first match counts, in whichever element it is.
    return m.substr(start, m.find('"', start) - start);
}

// This machine downstream of a previous machine played by the test.
class HermesPrevTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The peer listens before the instance is opened, so that the first connect already finds
        // it.
        port = peer.listenAny();
        h = qv_hermes_create_instance("M1", 0);
        ASSERT_NE(h, nullptr);
        qv_hermes_set_notification_callback(h, Notes::record, &notes);
        // Pings every 200 ms keep the check-alive test short; they also turn up between other
        // messages, which is why the tests read with receiveNotPing.
        ASSERT_EQ(qv_hermes_set_check_alive_period(h, 200), RUVO_OK);
        // The next port is 0: this fixture uses only the link to the previous machine.
        ASSERT_EQ(qv_hermes_open_connections(h, port, "127.0.0.1", 0, 0), RUVO_OK);
    }
    // Runs before the members are destroyed, so no callback can reach notes after it is gone. It
    // also runs when SetUp failed and h is still null, which the delete accepts.
    void TearDown() override { qv_hermes_delete_instance(h); }
    // Accepts the connection and answers the service description.
    void handshake() {
        // Can be called again after a disconnect: accept() drops the old connection and takes the
        // one the instance makes when it retries. A failed ASSERT in here ends only this helper,
        // not the test that called it.
        ASSERT_TRUE(peer.accept());
        // On this link the instance is the one that connects, and it speaks first: its description
        // arrives before the peer has sent anything.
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

// Walks one board through the whole hand-over from the previous machine, checking after each step
// both the message on the wire and the state, and afterwards the check-alive exchange on the same
// connection.
TEST_F(HermesPrevTest, BoardHandOverInOrderWithCheckAlive) {
    handshake();
    // Out of order from our side: nothing is sent.
    EXPECT_EQ(qv_hermes_set_prev_StartTransport(h), RUVO_ERROR_PROTOCOL);
    // The product holds an escaped ampersand; the board info further down must give it back
    // decoded, as "P&1".
    ASSERT_TRUE(
        peer.sendMessage("<BoardAvailable BoardId=\"B-1\" BoardIdCreatedBy=\"UP\" FailedBoard=\"1\" "
                         "ProductTypeId=\"P&amp;1\" FlippedBoard=\"1\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_BOARD_AVAILABLE));
    EXPECT_EQ(qv_hermes_set_prev_MachineReady(h), RUVO_OK);
    EXPECT_NE(peer.receiveNotPing().find("<MachineReady"), std::string::npos);
    // Read without polling: after our own call the state has to have moved already, while steps
    // started by the peer are waited for.
    EXPECT_EQ(qv_hermes_get_prev_state(h), QV_HERMES_AVAILABLE_AND_READY);
    EXPECT_EQ(qv_hermes_set_prev_StartTransport(h), RUVO_OK);
    std::string start = peer.receiveNotPing();
    EXPECT_NE(start.find("<StartTransport"), std::string::npos);
    // The id was never passed to the call; the instance takes it from the board on offer.
    EXPECT_NE(start.find("BoardId=\"B-1\""), std::string::npos);
    ASSERT_TRUE(peer.sendMessage("<TransportFinished TransferState=\"3\" BoardId=\"B-1\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_TRANSPORT_FINISHED));
    EXPECT_EQ(qv_hermes_set_prev_StopTransport(h), RUVO_OK);
    EXPECT_NE(peer.receiveNotPing().find("<StopTransport"), std::string::npos);
    EXPECT_EQ(qv_hermes_get_prev_state(h), QV_HERMES_NOT_AVAILABLE_NOT_READY);
    char board[32], product[32];
    // The board data must outlast the hand-over: the link is back in its idle state, but the board
    // is now with this machine.
    EXPECT_EQ(qv_hermes_get_curr_board_info(h, board, sizeof board, product, sizeof product), RUVO_OK);
    EXPECT_STREQ(board, "B-1");
    EXPECT_STREQ(product, "P&1");

    // Check-alive both ways: our pings arrive, a ping of the peer is answered.
    std::string ping;
    // Skips whatever else arrives, up to 30 messages or waits of 1 s each, until a ping (Type 1)
    // turns up.
    for (int i = 0; i < 30 && ping.find("Type=\"1\"") == std::string::npos; ++i) ping = peer.receive(1000);
    EXPECT_NE(ping.find("<CheckAlive"), std::string::npos);
    ASSERT_TRUE(peer.sendMessage("<CheckAlive Type=\"1\" Id=\"77\"/>"));
    std::string pong;
    // Our own pings go on meanwhile, so the answer is picked out by the Id it has to repeat; Type
    // 2 marks it as an answer.
    for (int i = 0; i < 30 && pong.find("Id=\"77\"") == std::string::npos; ++i) pong = peer.receive(1000);
    EXPECT_NE(pong.find("Type=\"2\""), std::string::npos) << pong;
}

TEST_F(HermesPrevTest, OutOfStateMessageGetsAProtocolErrorAndADisconnectThenTheLinkIsRetried) {
    handshake();
    // No board was offered, so the end of a transport makes no sense in this state.
    ASSERT_TRUE(peer.sendMessage("<TransportFinished TransferState=\"3\" BoardId=\"B-1\"/>"));
    std::string note = peer.receiveNotPing();
    EXPECT_NE(note.find("<Notification"), std::string::npos) << note;
    EXPECT_NE(note.find("NotificationCode=\"2\""), std::string::npos) << note;
    EXPECT_TRUE(peer.waitClosed());
    ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_NOT_CONNECTED));
    // The protocol error goes both ways: to the peer as a message, seen above, and to the
    // application through the callback with the same code.
    EXPECT_TRUE(notes.has(2));
    // Lost connection reported and connected again.
    EXPECT_TRUE(notes.has(1));
    // Succeeds only if the instance connects again by itself, since accept() waits for a new
    // connection.
    handshake();
}

TEST_F(HermesPrevTest, OversizedAndMalformedMessagesAreRejected) {
    handshake();
    // The message never ends, so no closing tag can trigger the refusal; it has to come from the
    // size of what has piled up.
    ASSERT_TRUE(peer.sendRaw("<Hermes><Notification Description=\"" + std::string(70000, 'x')));
    EXPECT_NE(peer.receiveNotPing().find("NotificationCode=\"2\""), std::string::npos);
    EXPECT_TRUE(peer.waitClosed());
    // In order: a tag broken off by the next one, an attribute without its closing quote, a wrong
    // root element, an unknown entity, and a document with no message in it.
    const char *bad[] = {"<Hermes><Bogus</Hermes>", "<Hermes><MachineReady A=\"1</Hermes>", "<Nope/></Hermes>",
                         "<Hermes><BoardAvailable BoardId=\"&bad;\"/></Hermes>", "<Hermes></Hermes>"};
    for (const char *m : bad) {
        // Every refusal ends the connection, so each case needs a fresh one, and the instance has
        // to come back after each.
        handshake();
        ASSERT_TRUE(peer.sendRaw(m));
        EXPECT_NE(peer.receiveNotPing().find("NotificationCode=\"2\""), std::string::npos) << m;
        EXPECT_TRUE(peer.waitClosed()) << m;
    }
}

// Attribute values must be UTF-8: anything else is malformed, whatever the
// message; well-formed multi-byte text comes through as it was sent.
TEST_F(HermesPrevTest, AttributesThatAreNotUtf8AreMalformed) {
    // The entries without a remark are no UTF-8 at all: the encoding ends at four bytes, so a
    // five-byte form is out, and 0xFF occurs in no sequence. Each value is sent as the product of
    // an otherwise correct message.
    const char *bad[] = {
        "\xC3\x28",          // a lead byte without its continuation
        "\x80",              // a stray continuation byte
        "\xC0\xAF",          // an overlong '/'
        "\xE0\x80\xAF",      // an overlong '/' in three bytes
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "ab\xE2\x82",        // cut short at the end
        "\xFF",
    };
    for (const char *value : bad) {
        handshake();
        ASSERT_TRUE(peer.sendMessage(std::string("<BoardAvailable BoardId=\"B-1\" ProductTypeId=\"") + value + "\"/>"));
        const std::string note = peer.receiveNotPing();
        ASSERT_EQ(attr(note, "NotificationCode"), "2") << value;
        EXPECT_TRUE(peer.waitClosed()) << value;
        // The board id in the same message was fine, yet nothing of the message may be kept: there
        // must be no board info after the refusal.
        EXPECT_EQ(qv_hermes_get_curr_board_info(h, nullptr, 0, nullptr, 0), RUVO_ERROR_NO_MORE_DATA) << value;
    }
    // The timestamp of the document is an attribute too.
    handshake();
    // The ping inside is correct, so only the timestamp can be the reason for the refusal.
    ASSERT_TRUE(peer.sendRaw("<Hermes Timestamp=\"\xC0\xAF\"><CheckAlive Type=\"1\" Id=\"5\"/></Hermes>"));
    ASSERT_EQ(attr(peer.receiveNotPing(), "NotificationCode"), "2");
    EXPECT_TRUE(peer.waitClosed());

    handshake();
    // Holds characters of two, three and four bytes. The last one is U+FFFD, the replacement
    // character, which is valid when it is sent as such and must not be mistaken for a decoding
    // error.
    const std::string product = "Geh\xC3\xA4use \xE2\x82\xAC \xF0\x9F\x94\xA9 \xEF\xBF\xBD";
    ASSERT_TRUE(peer.sendMessage("<BoardAvailable BoardId=\"B-1\" ProductTypeId=\"" + product + "\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_BOARD_AVAILABLE));
    char board[32], got[64];
    EXPECT_EQ(qv_hermes_get_curr_board_info(h, board, sizeof board, got, sizeof got), RUVO_OK);
    // Compared byte for byte: the text must be neither normalised nor cut.
    EXPECT_EQ(std::string(got), product);
}

// Log lines of an instance.
struct Logs {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The user pointer comes second here, unlike in the other two recorders, where it is last.
    static void record(const char *text, void *user, int, int) {
        auto *l = static_cast<Logs *>(user);
        std::lock_guard<std::mutex> lock(l->mutex);
        l->lines.emplace_back(text ? text : "");
    }
    // Looks once and does not wait, unlike Notes::has. Tests therefore call it after they have
    // waited for a notification or a state that belongs to the same event.
    bool has(const std::string &part) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string &line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

// This machine as the previous machine of a next machine played by the test.
class HermesNextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Here the instance listens and the test connects, so the port has to be known before the
        // instance is opened.
        port = freePort();
        h = qv_hermes_create_instance("M1", 0);
        ASSERT_NE(h, nullptr);
        qv_hermes_set_notification_callback(h, Notes::record, &notes);
        qv_hermes_set_log_callback(h, Logs::record, &logs);
        // Port 0 and an empty host for the previous machine: only the link to the next machine is
        // used.
        ASSERT_EQ(qv_hermes_open_connections(h, 0, "", port, 0), RUVO_OK);
    }
    void TearDown() override { qv_hermes_delete_instance(h); }
    // Connects as the next machine and exchanges the service descriptions.
    void handshake(HermesPeer &next) {
        // The side that connects speaks first, so on this link the peer sends its description
        // before it reads ours. The text names no supported features, which matters for how
        // unanswered pings are treated.
        ASSERT_TRUE(next.connectTo(port));
        ASSERT_TRUE(next.sendMessage("<ServiceDescription MachineId=\"DOWN\" LaneId=\"1\" Version=\"1.2\"/>"));
        ASSERT_NE(next.receiveNotPing().find("<ServiceDescription"), std::string::npos);
        ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_AVAILABLE_NOT_READY));
    }
    int port = 0;
    qvHermes *h = nullptr;
    Notes notes;
    Logs logs;
};

// A peer that keeps pinging but reads nothing: its answers pile up only to
// a bound, then the connection is closed as a protocol error, and the
// place is free for a next machine that behaves.
TEST_F(HermesNextTest, APeerThatNeverReadsIsClosedOnceItsAnswersPileUp) {
    HermesPeer flood;
    handshake(flood);
    int small = 4096;
    // A small receive buffer on the test's side lets the unread answers back up into the instance
    // sooner.
    setsockopt(flood.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string pings;
    // A hundred pings go out with one send, so that the limit below is reached with far fewer
    // calls.
    for (int i = 0; i < 100; ++i) pings += "<Hermes><CheckAlive Type=\"1\" Id=\"" + std::to_string(i) + "\"/></Hermes>";
    // Far more answers than the kernel's buffers and the bound together
    // hold; without the bound the link would take them all.
    const size_t limit = size_t(48) << 20;
    size_t sent = 0;
    bool closed = false;
    while (sent < limit && !closed) {
        // The send fails once the instance has closed the connection, and that is what ends the
        // loop. MSG_NOSIGNAL keeps the failure from ending the test program with SIGPIPE.
        const ssize_t n = ::send(flood.fd(), pings.data(), pings.size(), MSG_NOSIGNAL);
        if (n <= 0) closed = true;
        else sent += size_t(n);
    }
    EXPECT_TRUE(closed) << sent << " bytes of pings went in and the connection is still open";
    // Code 2 covers every protocol error, so the text is checked as well to make sure that this
    // was the reason.
    EXPECT_NE(notes.text(2, 30000).find("does not read"), std::string::npos);
    EXPECT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_CONNECTED, 30000));
    EXPECT_TRUE(logs.has("protocol error: peer does not read"));
    flood.closeConnection();
    HermesPeer next;
    // Shows that the listener is still at work and that nothing of the dropped peer is left in the
    // way.
    handshake(next);
}

// A connection that never describes itself does not hold the place of the
// next machine: it is closed after a few seconds and the real one gets in.
TEST_F(HermesNextTest, ASilentConnectionGivesUpThePlaceOfTheNextMachine) {
    HermesPeer silent;
    ASSERT_TRUE(silent.connectTo(port));
    // A connected socket is a state of its own; the link counts as ready for boards only after the
    // service descriptions.
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_SOCKET_CONNECTED));
    {
        // Meanwhile the place is taken.
        HermesPeer early;
        // The connect itself works even though the place is taken; the refusal comes as a message
        // on the new connection.
        ASSERT_TRUE(early.connectTo(port));
        EXPECT_NE(early.receive().find("connection already established"), std::string::npos);
    }
    // Only a hang takes 30 s.
    EXPECT_EQ(attr(silent.receive(30000), "NotificationCode"), "2");
    EXPECT_TRUE(silent.waitClosed(30000));
    EXPECT_NE(notes.text(2, 30000).find("no service description"), std::string::npos);
    EXPECT_TRUE(logs.has("protocol error: no service description"));
    HermesPeer next;
    handshake(next);
}

// A next machine that promised to answer check-alive pings and then
// neither reads nor answers is dropped after a few unanswered pings, with
// a notification and the reason in the log, and the real next machine
// gets its place; one that answers stays connected however long it idles.
TEST_F(HermesNextTest, ANextMachineThatStopsAnsweringPingsIsLetGo) {
    // Long enough that a test thread held up on a busy machine still
    // answers in time.
    ASSERT_EQ(qv_hermes_set_check_alive_period(h, 500), RUVO_OK);
    // FeatureCheckAliveResponse is the promise: only a peer that lists it can be dropped for not
    // answering pings.
    const std::string promise =
        "<ServiceDescription MachineId=\"DOWN\" LaneId=\"1\" Version=\"1.2\"><SupportedFeatures>"
        "<FeatureCheckAliveResponse/></SupportedFeatures></ServiceDescription>";
    HermesPeer lively;
    ASSERT_TRUE(lively.connectTo(port));
    ASSERT_TRUE(lively.sendMessage(promise));
    ASSERT_NE(lively.receiveNotPing().find("<ServiceDescription"), std::string::npos);
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_AVAILABLE_NOT_READY));
    // Twice as many pings as the silence allows, each answered.
    for (int answered = 0; answered < 6;) {
        // Reads with receive(), as pings are what is wanted here; any other message in between
        // would fail the test.
        const std::string ping = lively.receive();
        ASSERT_NE(ping.find("<CheckAlive Type=\"1\""), std::string::npos) << ping;
        // An answer has Type 2 and repeats the Id of its ping.
        ASSERT_TRUE(lively.sendMessage("<CheckAlive Type=\"2\" Id=\"" + attr(ping, "Id") + "\"/>"));
        ++answered;
    }
    EXPECT_EQ(qv_hermes_get_next_state(h), QV_HERMES_NOT_AVAILABLE_NOT_READY);
    // One look without waiting: by now the six pings have been answered and no protocol error may
    // have been reported.
    EXPECT_FALSE(notes.has(2, 0));
    lively.closeConnection();
    // Waits until the place is free, or the next peer would be told that a connection is already
    // established.
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_CONNECTED));

    // The same promise, then silence: no reading, no answer.
    HermesPeer hung;
    // From here on this peer reads nothing, not even the instance's service description.
    ASSERT_TRUE(hung.connectTo(port));
    ASSERT_TRUE(hung.sendMessage(promise));
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_AVAILABLE_NOT_READY));
    // Only a hang takes 30 s.
    EXPECT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_CONNECTED, 30000));
    const std::string why = notes.text(2, 30000);
    EXPECT_NE(why.find("no answer from the next machine to 3 check-alive pings"), std::string::npos) << why;
    EXPECT_TRUE(logs.has("connection dropped: no answer from the next machine"));
    // The peer has to read through everything that was sent to it before it sees the end of the
    // connection.
    EXPECT_TRUE(hung.waitClosed(30000));
    HermesPeer next;
    handshake(next);
}

// A next machine that never promised answers is not dropped for its
// silence, but once it has left a few pings unanswered a new connection
// takes its place instead of being told "connection already established".
TEST_F(HermesNextTest, ASilentNextMachineYieldsItsPlaceToANewConnection) {
    ASSERT_EQ(qv_hermes_set_check_alive_period(h, 200), RUVO_OK);
    HermesPeer quiet;
    // The handshake sends no list of features, so this peer has made no promise to answer.
    handshake(quiet);
    // Its pings pile up unanswered; the link stays.
    for (int i = 0; i < 5; ++i) ASSERT_NE(quiet.receive().find("<CheckAlive Type=\"1\""), std::string::npos) << i;
    EXPECT_EQ(qv_hermes_get_next_state(h), QV_HERMES_NOT_AVAILABLE_NOT_READY);
    HermesPeer next;
    // Passes only if the newcomer gets the service description instead of a refusal.
    handshake(next);
    EXPECT_TRUE(quiet.waitClosed(30000));
    // The text tells this case from a peer dropped for a broken promise, which is reported with
    // the same code.
    EXPECT_NE(notes.text(2, 30000).find("a new connection takes its place"), std::string::npos);
    EXPECT_TRUE(logs.has("connection dropped: no answer from the next machine"));
    // This state belongs to the new connection; the end of the old one must not have reset it.
    EXPECT_EQ(qv_hermes_get_next_state(h), QV_HERMES_NOT_AVAILABLE_NOT_READY);
}

// This machine upstream of a next machine played by the test.
TEST(HermesNext, BoardHandOverToTheNextMachine) {
    // Walks one board through the whole hand-over to the next machine. There is no fixture here,
    // so the test deletes its instance itself at the end.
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
    // The machine is ready but no board has been offered yet, so the end of a transport is out of
    // order and is refused locally.
    EXPECT_EQ(qv_hermes_set_next_TransportFinished(h), RUVO_ERROR_PROTOCOL);
    EXPECT_EQ(qv_hermes_set_next_BoardAvailable(h), RUVO_OK);
    std::string available = next.receiveNotPing();
    EXPECT_NE(available.find("<BoardAvailable"), std::string::npos);
    // The offer carries the product set before the connections were opened.
    EXPECT_NE(available.find("ProductTypeId=\"Housing\""), std::string::npos);
    // The id is not the one that was offered, and the transport starts all the same: the instance
    // does not insist on a match here.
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

TEST(HermesOffline, NullHandlesAndNoConnection) {
    // On a null handle the getters give 0 and the setters an error; nothing is dereferenced.
    EXPECT_EQ(qv_hermes_get_prev_state(nullptr), 0);
    EXPECT_EQ(qv_hermes_set_prev_MachineReady(nullptr), RUVO_ERROR_INVALID_INPUT);
    qvHermes *h = qv_hermes_create_instance("M1", 0);
    // A valid handle that was never opened gives a different error than a null one, so callers can
    // tell the two apart.
    EXPECT_EQ(qv_hermes_set_prev_MachineReady(h), RUVO_ERROR_NO_CONNECTION);
    EXPECT_EQ(qv_hermes_get_next_state(h), 0);
    char b[8], p[8];
    EXPECT_EQ(qv_hermes_get_curr_board_info(h, b, sizeof b, p, sizeof p), RUVO_ERROR_NO_MORE_DATA);
    qv_hermes_delete_instance(h);
    qv_hermes_delete_instance(nullptr);
}

// This machine in the middle of a line; the test plays both neighbours.
class HermesLineTest : public ::testing::Test {
  protected:
    void TearDown() override { qv_hermes_delete_instance(h); }
    // Brings up both links, the previous machine first, up to the idle state. The argument decides
    // whether the next machine lists the forecast feature, which governs whether forecasts may be
    // sent to it.
    void open(bool nextTakesForecasts) {
        const int prevPort = prev.listenAny();
        nextPort = freePort();
        h = qv_hermes_create_instance("M1", 0);
        ASSERT_NE(h, nullptr);
        qv_hermes_set_notification_callback(h, Notes::record, &notes);
        qv_hermes_set_prev_state_callback(h, Events::record, &prevEvents);
        ASSERT_EQ(qv_hermes_set_check_alive_period(h, 200), RUVO_OK);
        ASSERT_EQ(qv_hermes_open_connections(h, prevPort, "127.0.0.1", nextPort, 0), RUVO_OK);
        ASSERT_TRUE(prev.accept());
        ASSERT_NE(prev.receiveNotPing().find("<ServiceDescription"), std::string::npos);
        ASSERT_TRUE(prev.sendMessage("<ServiceDescription MachineId=\"UP\" LaneId=\"1\" Version=\"1.2\"/>"));
        ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_NOT_AVAILABLE_NOT_READY));
        ASSERT_TRUE(next.connectTo(nextPort));
        // Waits until the instance has taken the connection before the description goes out.
        ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_SOCKET_CONNECTED));
        ASSERT_TRUE(next.sendMessage(
            std::string("<ServiceDescription MachineId=\"DOWN\" LaneId=\"1\" Version=\"1.2\"><SupportedFeatures>") +
            (nextTakesForecasts ? "<FeatureBoardForecast/>" : "") + "<FeatureQueryBoardInfo/></SupportedFeatures>" +
            "</ServiceDescription>"));
        const std::string sd = next.receiveNotPing();
        // Our own description offers forecasts in either case, whatever the next machine supports.
        ASSERT_NE(sd.find("<FeatureBoardForecast/>"), std::string::npos) << sd;
        ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_AVAILABLE_NOT_READY));
    }
    // The previous machine hands a board with these attributes to us.
    void boardFromPrev(const std::string &attrs) {
        // Runs a complete hand-over, so that on return the board is held by this machine and the
        // link is idle again. The attributes are raw text and must be escaped already.
        ASSERT_TRUE(prev.sendMessage("<BoardAvailable " + attrs + "/>"));
        ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_BOARD_AVAILABLE));
        ASSERT_EQ(qv_hermes_set_prev_MachineReady(h), RUVO_OK);
        ASSERT_NE(prev.receiveNotPing().find("<MachineReady"), std::string::npos);
        ASSERT_EQ(qv_hermes_set_prev_StartTransport(h), RUVO_OK);
        ASSERT_NE(prev.receiveNotPing().find("<StartTransport"), std::string::npos);
        ASSERT_TRUE(prev.sendMessage("<TransportFinished TransferState=\"3\"/>"));
        ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_TRANSPORT_FINISHED));
        ASSERT_EQ(qv_hermes_set_prev_StopTransport(h), RUVO_OK);
        ASSERT_NE(prev.receiveNotPing().find("<StopTransport"), std::string::npos);
    }
    // We hand our board to the next machine; the board-available message.
    std::string boardToNext() {
        // This helper returns a value, and the ASSERT macros work only in functions returning
        // void, so the steps are checked with EXPECT and go on after a failure.
        next.sendMessage("<MachineReady FailedBoard=\"0\"/>");
        EXPECT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_MACHINE_READY));
        EXPECT_EQ(qv_hermes_set_next_BoardAvailable(h), RUVO_OK);
        const std::string available = next.receiveNotPing();
        next.sendMessage("<StartTransport/>");
        EXPECT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_TRANSPORTING));
        EXPECT_EQ(qv_hermes_set_next_TransportFinished(h), RUVO_OK);
        EXPECT_NE(next.receiveNotPing().find("<TransportFinished"), std::string::npos);
        next.sendMessage("<StopTransport TransferState=\"3\"/>");
        EXPECT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_NOT_AVAILABLE_NOT_READY));
        return available;
    }
    HermesPeer prev, next;
    int nextPort = 0;
    qvHermes *h = nullptr;
    Notes notes;
    Events prevEvents;
};

TEST_F(HermesLineTest, AForecastOfThePreviousMachineIsReportedKeptAndPassedOn) {
    open(true);
    ASSERT_TRUE(
        prev.sendMessage("<BoardForecast ForecastId=\"F1\" TimeUntilAvailable=\"2.5\" BoardId=\"B-7\" "
                         "BoardIdCreatedBy=\"UP\" ProductTypeId=\"Housing\" TopBarcode=\"TB7\" Private=\"x\"/>"));
    // Passed on without any call by the application: the instance forwards the forecast by itself.
    const std::string f = next.receiveNotPing();
    ASSERT_NE(f.find("<BoardForecast"), std::string::npos) << f;
    EXPECT_EQ(attr(f, "BoardId"), "B-7");
    EXPECT_EQ(attr(f, "ForecastId"), "F1");
    EXPECT_EQ(attr(f, "TimeUntilAvailable"), "2.5");
    EXPECT_EQ(attr(f, "ProductTypeId"), "Housing");
    EXPECT_EQ(attr(f, "TopBarcode"), "TB7");
    EXPECT_EQ(f.find("Private"), std::string::npos);  // only board data travels on

    // The time comes in seconds and is reported in milliseconds, so 2.5 becomes 2500.
    EXPECT_TRUE(prevEvents.has(QV_HERMES_BOARD_FORECAST, 2500, 30000));
    EXPECT_EQ(qv_hermes_get_prev_state(h), QV_HERMES_NOT_AVAILABLE_NOT_READY);  // an event, not a state
    char board[32], product[32];
    EXPECT_EQ(qv_hermes_get_forecast_info(h, board, sizeof board, product, sizeof product), RUVO_OK);
    EXPECT_STREQ(board, "B-7");
    EXPECT_STREQ(product, "Housing");

    // The announced board arrives: the forecast is used up.
    ASSERT_TRUE(prev.sendMessage("<BoardAvailable BoardId=\"B-7\" ProductTypeId=\"Housing\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_prev_state, h, QV_HERMES_BOARD_AVAILABLE));
    // The forecast must not be reported a second time once its board is there.
    EXPECT_EQ(qv_hermes_get_forecast_info(h, board, sizeof board, product, sizeof product), RUVO_ERROR_NO_MORE_DATA);
    // A forecast while a board is on offer is out of order.
    ASSERT_TRUE(prev.sendMessage("<BoardForecast ForecastId=\"F2\" BoardId=\"B-8\"/>"));
    EXPECT_EQ(attr(prev.receiveNotPing(), "NotificationCode"), "2");
    EXPECT_TRUE(prev.waitClosed());
}

TEST_F(HermesLineTest, ANextMachineWithoutForecastsGetsNone) {
    open(false);
    ASSERT_TRUE(prev.sendMessage("<BoardForecast ForecastId=\"F1\" BoardId=\"B-7\"/>"));
    // The message names no time, which the callback sees as -1.
    EXPECT_TRUE(prevEvents.has(QV_HERMES_BOARD_FORECAST, -1));
    // The application is told that the peer takes no forecasts, rather than the call quietly doing
    // nothing.
    EXPECT_EQ(qv_hermes_set_next_BoardForecast(h), RUVO_ERROR_NOT_SUPPORTED);
    // Checks that nothing comes, so the window is short. Pings arriving within the 600 ms are
    // skipped and do not extend it.
    EXPECT_EQ(next.receiveNotPing(600), "");
}

TEST_F(HermesLineTest, OurOwnForecastNamesTheBoardThatIsOfferedNext) {
    open(true);
    ASSERT_EQ(qv_hermes_set_product_identifier(h, "Housing"), RUVO_OK);
    ASSERT_EQ(qv_hermes_set_next_BoardForecast(h), RUVO_OK);
    const std::string f = next.receiveNotPing();
    // No board has come from upstream, so the instance has to make up an id. The same one must
    // appear in the repeated forecast and in the offer, or the next machine could not match them.
    const std::string id = attr(f, "BoardId");
    EXPECT_FALSE(id.empty()) << f;
    EXPECT_EQ(attr(f, "ProductTypeId"), "Housing");
    ASSERT_TRUE(next.sendMessage("<MachineReady FailedBoard=\"0\"/>"));
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_MACHINE_READY));
    ASSERT_EQ(qv_hermes_set_next_BoardForecast(h), RUVO_OK);  // still allowed while the next machine waits
    EXPECT_EQ(attr(next.receiveNotPing(), "BoardId"), id);
    ASSERT_EQ(qv_hermes_set_next_BoardAvailable(h), RUVO_OK);
    EXPECT_EQ(attr(next.receiveNotPing(), "BoardId"), id);
    EXPECT_EQ(qv_hermes_set_next_BoardForecast(h), RUVO_ERROR_PROTOCOL);  // the board is on offer now
}

TEST_F(HermesLineTest, BoardInfoQueriesAreAnsweredForBoardsHeldAndHandedOver) {
    open(true);
    boardFromPrev(
        "BoardId=\"B-1\" BoardIdCreatedBy=\"UP\" FailedBoard=\"1\" ProductTypeId=\"P1\" FlippedBoard=\"1\" "
        "TopBarcode=\"TB1\" BottomBarcode=\"BB1\"");
    const std::string offered = boardToNext();
    // The board goes on as it came: its id stays the previous machine's.
    EXPECT_EQ(attr(offered, "BoardId"), "B-1");
    EXPECT_EQ(attr(offered, "BoardIdCreatedBy"), "UP");
    EXPECT_EQ(attr(offered, "TopBarcode"), "TB1");
    // Now B-1 has been handed over and B-2 is held, so the queries below can ask for either kind.
    boardFromPrev("BoardId=\"B-2\" ProductTypeId=\"P2\" TopBarcode=\"TB2\" BottomBarcode=\"BB2\"");

    // Each row is the query's attributes and the board and product expected in the answer. For an
    // unknown code both are empty, since attr() gives "" for an attribute that is not there.
    const struct {
        const char *query, *board, *product;
    } cases[] = {
        {"TopBarcode=\"TB1\"", "B-1", "P1"},                       // handed over
        {"BottomBarcode=\"BB1\"", "B-1", "P1"},                    //
        {"TopBarcode=\"TB2\"", "B-2", "P2"},                       // held
        {"TopBarcode=\"zz\" BottomBarcode=\"BB2\"", "B-2", "P2"},  // either code identifies it
        {"", "B-2", "P2"},                                         // no code: the board held
        {"TopBarcode=\"unknown\"", "", ""},                        // not known here
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(next.sendMessage(std::string("<QueryBoardInfo ") + c.query + "/>"));
        const std::string r = next.receiveNotPing();
        // Even an unknown board gets a SendBoardInfo and not an error; what it lacks is the board
        // data.
        ASSERT_NE(r.find("<SendBoardInfo"), std::string::npos) << c.query << ": " << r;
        EXPECT_EQ(attr(r, "BoardId"), c.board) << c.query;
        EXPECT_EQ(attr(r, "ProductTypeId"), c.product) << c.query;
    }
    ASSERT_TRUE(next.sendMessage("<QueryBoardInfo TopBarcode=\"unknown\"/>"));
    // The answer repeats the code that was asked for, so the next machine can tell which query it
    // belongs to.
    EXPECT_EQ(attr(next.receiveNotPing(), "TopBarcode"), "unknown");
    // Queries go downstream to upstream only.
    ASSERT_TRUE(prev.sendMessage("<QueryBoardInfo TopBarcode=\"TB1\"/>"));
    EXPECT_EQ(attr(prev.receiveNotPing(), "NotificationCode"), "2");
}

// The remote configuration service on the next port + 1.
class HermesConfigTest : public ::testing::Test {
  protected:
    void TearDown() override { qv_hermes_delete_instance(h); }
    // Opens an instance whose configuration service is switched by the first argument. The second
    // names the one address that may use it; with nullptr the tests reach it from the default
    // loopback address.
    void start(int remote, const char *configurator) {
        prevPort = prev.listenAny();
        // A free port is free only until another program takes it, and the
        // configuration port beside it is not asked at all: with other
        // tests running beside this one, a pair taken meanwhile gets
        // another try.
        for (int attempt = 0; attempt < 10; ++attempt) {
            nextPort = freePort();
            h = qv_hermes_create_instance("M1", 0);
            ASSERT_NE(h, nullptr);
            qv_hermes_set_notification_callback(h, Notes::record, &notes);
            ASSERT_EQ(qv_hermes_set_configuration_peer(h, configurator), RUVO_OK);
            const int rc = qv_hermes_open_connections(h, prevPort, "127.0.0.1", nextPort, remote);
            if (rc == RUVO_OK) return;
            qv_hermes_delete_instance(h);
            // Cleared before the check below, because a failed ASSERT returns at once and TearDown
            // would otherwise delete the same instance twice.
            h = nullptr;
            // Only a port that is taken is worth another try; any other error fails the test.
            ASSERT_EQ(rc, RUVO_ERROR_NO_CONNECTION);
        }
        FAIL() << "no free pair of ports in ten tries";
    }
    // Sends one raw request from the given address; the answer, "" when
    // none came, "refused" when nobody listens.
    std::string askRaw(const std::string &raw, const char *from = nullptr) {
        HermesPeer c;
        if (!c.connectTo(nextPort + 1, from)) return "refused";
        c.sendRaw(raw);
        // The limit is short because no answer is an expected result in some tests.
        const std::string r = c.receive(1500);
        // After an answer the service has to close the connection itself; with no answer there is
        // nothing more to check.
        EXPECT_TRUE(r.empty() || c.waitClosed()) << "one request per connection";
        return r;
    }
    std::string ask(const std::string &inner, const char *from = nullptr) {
        return askRaw("<Hermes Timestamp=\"2024-01-01T00:00:00\">" + inner + "</Hermes>", from);
    }
    // Either list may be given as "", which leaves its element empty.
    static std::string setConfiguration(const std::string &up, const std::string &down) {
        return "<SetConfiguration MachineId=\"M1\"><UpstreamConfigurations>" + up +
               "</UpstreamConfigurations><DownstreamConfigurations>" + down +
               "</DownstreamConfigurations></SetConfiguration>";
    }
    HermesPeer prev;
    int prevPort = 0, nextPort = 0;
    qvHermes *h = nullptr;
    Notes notes;
};

TEST_F(HermesConfigTest, OffUnlessEnabled) {
    start(0, nullptr);
    // The connect itself has to fail: a service that is off does not even listen.
    EXPECT_EQ(ask("<GetConfiguration/>"), "refused");
}

TEST_F(HermesConfigTest, ServesOnlyTheConfiguredPeer) {
    start(1, "127.0.0.2");
    EXPECT_EQ(ask("<GetConfiguration/>", "127.0.0.1"), "");
    EXPECT_EQ(ask(setConfiguration("", "<DownstreamConfiguration DownstreamLaneId=\"1\" Port=\"1\"/>"), "127.0.0.1"),
              "");
    const std::string r = ask("<GetConfiguration/>", "127.0.0.2");
    ASSERT_NE(r.find("<CurrentConfiguration MachineId=\"M1\""), std::string::npos) << r;
    EXPECT_EQ(attr(r, "HostAddress"), "127.0.0.1");
    // The ports are still those from the start, so the change asked for from the wrong address had
    // no effect.
    EXPECT_NE(r.find("Port=\"" + std::to_string(prevPort) + "\""), std::string::npos);
    EXPECT_NE(r.find("Port=\"" + std::to_string(nextPort) + "\""), std::string::npos);
    // Code 4 is what a change of configuration is reported with, so it must not have come.
    EXPECT_FALSE(notes.has(4, 100));
}

TEST_F(HermesConfigTest, SetConfigurationMovesTheLinksForThisSession) {
    start(1, nullptr);
    // Both links are brought up first, as the test is about what happens to connections that exist
    // when the configuration changes.
    ASSERT_TRUE(prev.accept());
    ASSERT_NE(prev.receiveNotPing().find("<ServiceDescription"), std::string::npos);
    HermesPeer next;
    ASSERT_TRUE(next.connectTo(nextPort));
    ASSERT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_SOCKET_CONNECTED));

    HermesPeer prev2;
    // The new previous machine listens already, so the instance finds it when it moves.
    const int prev2Port = prev2.listenAny(), next2Port = freePort();
    const std::string r =
        ask(setConfiguration("<UpstreamConfiguration UpstreamLaneId=\"1\" HostAddress=\"127.0.0.1\" Port=\"" +
                                 std::to_string(prev2Port) + "\"/>",
                             "<DownstreamConfiguration DownstreamLaneId=\"1\" ClientAddress=\"127.0.0.1\" Port=\"" +
                                 std::to_string(next2Port) + "\"/>"));
    ASSERT_NE(r.find("<CurrentConfiguration"), std::string::npos) << r;
    // The answer to a change is the configuration now in force, so it has to show the new ports.
    EXPECT_NE(r.find("Port=\"" + std::to_string(prev2Port) + "\""), std::string::npos) << r;
    EXPECT_NE(r.find("Port=\"" + std::to_string(next2Port) + "\""), std::string::npos) << r;
    EXPECT_NE(notes.text(4).find("configuration changed"), std::string::npos);

    // Both old connections are told why and closed; the new places are used.
    EXPECT_EQ(attr(prev.receiveNotPing(), "NotificationCode"), "4");
    EXPECT_TRUE(prev.waitClosed());
    EXPECT_EQ(attr(next.receiveNotPing(), "NotificationCode"), "4");
    EXPECT_TRUE(next.waitClosed());
    ASSERT_TRUE(prev2.accept());
    EXPECT_NE(prev2.receiveNotPing().find("<ServiceDescription"), std::string::npos);
    HermesPeer stale, next2;
    // The old port must no longer be listened on, or a machine could still connect at the former
    // place.
    EXPECT_FALSE(stale.connectTo(nextPort));
    ASSERT_TRUE(next2.connectTo(next2Port));
    EXPECT_TRUE(waitState(qv_hermes_get_next_state, h, QV_HERMES_SOCKET_CONNECTED));
}

TEST_F(HermesConfigTest, MalformedOrOversizedRequestsAreRefusedAndChangeNothing) {
    start(1, nullptr);
    const std::string down = "<DownstreamConfiguration DownstreamLaneId=\"1\" Port=\"1\"/>";
    const std::string up = "<UpstreamConfiguration UpstreamLaneId=\"1\" HostAddress=\"127.0.0.1\" Port=\"1\"/>";
    // Both stay far below the size limit: 20 nested elements test the depth and 2000 small ones,
    // about 8000 bytes, the number of elements.
    std::string deep = "<SetConfiguration>", many = "<SetConfiguration>";
    for (int i = 0; i < 20; ++i) deep += "<a>";
    for (int i = 0; i < 20; ++i) deep += "</a>";
    for (int i = 0; i < 2000; ++i) many += "<x/>";
    deep += "</SetConfiguration>";
    many += "</SetConfiguration>";
    const std::string wrap = "<Hermes Timestamp=\"2024-01-01T00:00:00\">";
    // Code 2 is expected where the document itself is refused: broken, too deep, too many
    // elements, too long, or two requests in one. Code 5 is expected where it reads well but the
    // request cannot be met, such as port 70000 (above 65535), "12ab" as a port, a blank in the
    // host, lane 2, two entries for one lane or a client address that is not numeric.
    const struct {
        std::string raw;
        const char *code;
    } cases[] = {
        {wrap + "<SetConfiguration/></Hermes>", "5"},
        {wrap + setConfiguration(up, "") + setConfiguration(up, "") + "</Hermes>", "2"},  // two requests in one
        {wrap + setConfiguration("<UpstreamConfiguration UpstreamLaneId=\"1\" HostAddress=\"h\" Port=\"70000\"/>", "") +
             "</Hermes>",
         "5"},
        {wrap + setConfiguration("<UpstreamConfiguration UpstreamLaneId=\"1\" HostAddress=\"h\" Port=\"12ab\"/>", "") +
             "</Hermes>",
         "5"},
        {wrap + setConfiguration("<UpstreamConfiguration UpstreamLaneId=\"1\" HostAddress=\"a b\" Port=\"80\"/>", "") +
             "</Hermes>",
         "5"},
        {wrap + setConfiguration("<UpstreamConfiguration UpstreamLaneId=\"2\" HostAddress=\"h\" Port=\"80\"/>", "") +
             "</Hermes>",
         "5"},
        {wrap + setConfiguration(up + up, "") + "</Hermes>", "5"},
        {wrap +
             setConfiguration("",
                              "<DownstreamConfiguration DownstreamLaneId=\"1\" ClientAddress=\"x.example\" "
                              "Port=\"1\"/>") +
             "</Hermes>",
         "5"},
        {wrap +
             setConfiguration("", "<DownstreamConfiguration DownstreamLaneId=\"1\" Port=\"" +
                                      std::to_string(nextPort + 1) + "\"/>") +
             "</Hermes>",
         "5"},  // the configuration port itself
        {wrap + "<Bogus/></Hermes>", "5"},
        {wrap + deep + "</Hermes>", "2"},
        {wrap + many + "</Hermes>", "2"},
        {wrap + "<SetConfiguration><UpstreamConfigurations></Hermes>", "2"},
        {wrap + "<SetConfiguration Note=\"" + std::string(70000, 'x') + "\"/></Hermes>", "2"},
        {wrap + std::string(70000, ' '), "2"},
    };
    (void)down;
    for (const auto &c : cases) {
        // Each case goes over a connection of its own, and the service has to survive all of them
        // for the query at the end to be answered.
        const std::string r = askRaw(c.raw);
        EXPECT_NE(r.find("<Notification"), std::string::npos) << c.raw.substr(0, 200);
        // Only the first 200 characters of the request go into a failure text, as some requests
        // are 70000 bytes long.
        EXPECT_EQ(attr(r, "NotificationCode"), c.code) << c.raw.substr(0, 200);
    }
    const std::string now = ask("<GetConfiguration/>");
    // Some of the refused requests held usable parts, such as a correct upstream entry sent twice;
    // the ports from the start show that none of them was applied.
    EXPECT_NE(now.find("Port=\"" + std::to_string(prevPort) + "\""), std::string::npos) << now;
    EXPECT_NE(now.find("Port=\"" + std::to_string(nextPort) + "\""), std::string::npos) << now;
    EXPECT_FALSE(notes.has(4, 100));
}

}  // namespace

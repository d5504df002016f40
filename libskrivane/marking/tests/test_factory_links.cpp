// The factory links from the engine's side: MQTT reports of a marking run
// against a real broker, a run that a missing broker must not hold up, the
// CSV trace log and the smart interface's device names.
#include <wx/filefn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "drvx/drvx_geom_array.h"
#include "hermes_peer.h"
#include "marking/links/factoryLinks.h"
#include "markingTestEnv.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "orvenex.h"
#include "skrvtest/mosquitto.h"
#include "skrvtest/mqtt_subscriber.h"

namespace {

using markingtest::engineTest;
// Exercises the links that report a marking run to the outside: MQTT, HERMES, the smart interface
// and the CSV trace log. The engine tests install the link hooks, run a small drawing and look at
// what arrives at a subscriber, in a log file or in the trace file; the others call the link
// objects directly. Much of the wiring goes through global pointers such as mqttSocket, traceLog
// and smartSocket, which a test sets before use and clears before the object behind them is gone.
// Reports travel on other threads, so the tests wait for a condition or a last known message
// before they compare.
const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_links"));
using Clock = std::chrono::steady_clock;

// Provides a project and an MQTT socket wired to the globals the links read. The client id M1 and
// the topic base set here are where the "/production/line/M1/" in the expected topics comes from.
class FactoryLinkRunTest : public engineTest {
  protected:
    void SetUp() override {
        // The base SetUp comes first because the lines below already use the project it provides.
        engineTest::SetUp();
        resetProjectData(project, false, &init);
        projectDataPtr = project;
        machineSettings &m = project->machine;
        writeTextField(m.mqttTopicBase, sizeof m.mqttTopicBase, "/production/line/");
        mqttSocket = new MQTTSocket;
        mqttSocket->setClientId("M1");
        installFactoryLinkHooks();
    }
    void TearDown() override {
        // Deleting null does nothing, so a test may delete the socket itself as long as it sets
        // the pointer to null. The globals are cleared before the base fixture takes down the
        // project they refer to.
        delete mqttSocket;
        mqttSocket = nullptr;
        projectDataPtr = nullptr;
        engineTest::TearDown();
    }
    void square() {
        auto *e = new entityPrimary(nullptr, project, project->rootGroup);
        e->geometry = drvx_geom_realloc(nullptr, 5);
        // Five points for four sides: the last repeats the first to close the square, and it alone
        // carries the end flag.
        const double xy[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        for (uint32_t i = 0; i < 5; ++i)
            e->geometry[i] = drvx_point{xy[i][0], xy[i][1], 0.0, i == 4 ? DRVX_POINT_LAST : 0u};
        e->pointCount = 5;
        project->rootGroup->addChild(e, nullptr, false, false);
        e->updateOutput(true, false, false);
    }
    // Runs the whole root group once and hands back the engine's result code, so that callers can
    // assert on it directly.
    int mark() {
        return engine->generateControlData(project->rootGroup, project, nullptr, true, -1, false, false, true, true, -1,
                                           false, false);
    }
    // Only writes the settings. It has to run before mqttSocket->open(), which makes the
    // connection.
    void useBroker(const char *host, int port) {
        machineSettings &m = project->machine;
        writeTextField(m.mqttBroker, sizeof m.mqttBroker, host);
        m.mqttPort = port;
    }
};

// Adds a real broker to the run fixture. The broker is a member and so outlives TearDown, which
// means the MQTT socket is deleted while its broker still exists.
class FactoryLinkBrokerTest : public FactoryLinkRunTest {
  protected:
    void SetUp() override {
        FactoryLinkRunTest::SetUp();
        // The skip leaves SetUp before the broker is started, and the test body is then not run.
        // TearDown still is, so the base set-up above is undone as usual.
        if (!skrvtest::MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
        std::string why;
        ASSERT_TRUE(broker.start(&why)) << why;
    }
    skrvtest::MosquittoBroker broker;
};

TEST_F(FactoryLinkBrokerTest, ARunReportsMarkingCycleTimeAndReadyUnderTheMachinesTopics) {
    MqttSubscriber sub(broker.host(), broker.port());
    // The subscription has to stand before the first report, or an early one could be missed.
    ASSERT_TRUE(sub.waitSubscribed(30000));
    useBroker(broker.host(), broker.port());
    mqttSocket->setCredentials("line-7", "pa55word");
    ASSERT_EQ(mqttSocket->open(), RUVO_OK);
    head(0);
    square();
    ASSERT_TRUE(open());
    ASSERT_EQ(mark(), RUVO_OK);
    // The run's progress reports go to "/slices/"; here the state and the cycle time count.
    auto runReports = [&] {
        std::vector<std::pair<std::string, std::string>> out;
        // Asking for no messages within no time returns at once with whatever has arrived since
        // the subscription.
        for (auto &m : sub.waitFor(0, 0))
            if (m.first != "/production/line/M1/slices/") out.push_back(m);
        return out;
    };
    markingtest::waitFor([&] { return runReports().size() >= 3; });
    auto got = runReports();
    // This has to be fatal, because the lines below index into the list.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "/production/line/M1/state/");
    EXPECT_EQ(got[0].second, "MARKING");
    // READY and the cycle time may arrive in either order, so they are looked up by topic. MARKING
    // is left out of the map because it shares its topic with READY and would take its place.
    std::map<std::string, std::string> rest(got.begin() + 1, got.end());
    EXPECT_EQ(rest["/production/line/M1/state/"], "READY");
    ASSERT_EQ(rest.count("/production/line/M1/ctime/"), 1u);
    EXPECT_GE(std::atoi(rest["/production/line/M1/ctime/"].c_str()), 0);

    // Project, parts, error (and its clearing) and slices go to their own topics.
    mqttSocket->publishProject("housing");
    mqttSocket->publishParts(12);
    mqttSocket->publishError("Interlock open");
    // An empty text is still published, as an empty message that clears the error on the
    // subscriber's side.
    mqttSocket->publishError(wxString());
    // The payload puts the second argument first: publishSlices(10, 3) arrives as "3/10".
    mqttSocket->publishSlices(10, 3);
    mqttSocket->publishSlices(0, 3);
    // The last report sent is the one to wait for: every one before it has
    // arrived then (one client's reports keep their order).
    const std::pair<std::string, std::string> lastSent("/production/line/M1/slices/", "3/0");
    markingtest::waitFor([&] {
        const auto all = sub.waitFor(0, 0);
        return !all.empty() && all.back() == lastSent;
    });
    got = runReports();
    // Three reports from the run plus project, parts and two error reports make seven. The slices
    // reports are filtered out here and checked separately below.
    ASSERT_EQ(got.size(), 7u);
    const std::pair<std::string, std::string> expected[] = {{"/production/line/M1/project/", "housing"},
                                                            {"/production/line/M1/parts/", "12"},
                                                            {"/production/line/M1/error/", "Interlock open"},
                                                            {"/production/line/M1/error/", ""}};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[3 + i], expected[i]) << i;
    auto all = sub.waitFor(0, 0);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], std::make_pair(std::string("/production/line/M1/slices/"), std::string("3/10")));
    EXPECT_EQ(all[all.size() - 1], std::make_pair(std::string("/production/line/M1/slices/"), std::string("3/0")));

    mqttSocket->close();
    EXPECT_FALSE(mqttSocket->isOpen());
}

// Reads in binary mode so that carriage returns come back as written. A file that does not exist
// yet gives an empty string, which lets callers poll a log before its first line.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A CA file that is named but cannot be read: no connection at all (a plain
// one would send the login in clear), a log line, and open tells the caller.
TEST_F(FactoryLinkBrokerTest, AnUnreadableCaFileMeansNoConnectionAtAll) {
    const std::string dir = skrvtest::outDir("marking_links") + "/ca";
    const std::string logPath = dir + "/skrvlog";
    std::filesystem::remove_all(dir);
    // Creates a directory with the name of a CA file: a path that exists and still cannot be read
    // as a file. Together with the missing file this covers both ways of failing.
    std::filesystem::create_directories(dir + "/folder.pem");
    openLog(logPath);
    MqttSubscriber sub(broker.host(), broker.port());
    ASSERT_TRUE(sub.waitSubscribed(30000));
    useBroker(broker.host(), broker.port());
    mqttSocket->setCredentials("line-7", "pa55word");
    const std::string cases[] = {dir + "/missing.pem", dir + "/folder.pem"};
    for (const std::string &ca : cases) {
        mqttSocket->setCaFile(wxString::FromUTF8(ca.c_str()));
        EXPECT_EQ(mqttSocket->open(), RUVO_ERROR_OPEN_FILE) << ca;
        EXPECT_FALSE(mqttSocket->isOpen()) << ca;
        // If a connection existed after all, the subscriber would see this report and the check
        // for an empty list would fail.
        mqttSocket->publishState("READY");
    }
    // What a plain connection would have delivered by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(sub.waitFor(0, 0).empty());
    closeLog();
    const std::string log = readFile(logPath);
    for (const std::string &ca : cases)
        EXPECT_NE(log.find("MQTT: CA file " + ca + " cannot be read; not connecting"), std::string::npos) << log;
}

// A broker outage: loss and return are logged, a queue overfilled meanwhile
// gives up the oldest superseded reports, says how many, and keeps the
// newest state.
TEST_F(FactoryLinkBrokerTest, AnOutageIsLoggedAndTheNewestStateOutlivesAFullQueue) {
    broker.keepSessions(true);
    std::string why;
    // Broker options are set before the restart, which brings it up again with them.
    ASSERT_TRUE(broker.restart(&why)) << why;
    const std::string logPath = skrvtest::outDir("marking_links") + "/outage_log";
    std::remove(logPath.c_str());
    openLog(logPath);
    MqttSubscriber sub(broker.host(), broker.port(), nullptr, false);
    ASSERT_TRUE(sub.waitSubscribed(30000));
    useBroker(broker.host(), broker.port());
    ASSERT_EQ(mqttSocket->open(), RUVO_OK);
    mqttSocket->publishState("MARKING");
    // Waiting for this report shows that the link worked before the outage, and keeps it out of
    // the queue arithmetic below.
    ASSERT_EQ(sub.waitFor(1, 30000).size(), 1u);

    broker.stop();
    // The reports below must be made while the link knows that it is down, so the test waits for
    // the log line rather than only for the broker to stop.
    ASSERT_TRUE(markingtest::waitFor([&] {
        return readFile(logPath).find("MQTT: connection to the broker lost") != std::string::npos;
    })) << readFile(logPath);
    // 1201 reports for a queue of 1000; the state comes first.
    mqttSocket->publishState("PAUSED");
    for (int part = 1; part <= 1200; ++part) mqttSocket->publishParts(part);
    ASSERT_TRUE(broker.resume(&why)) << why;

    const std::pair<std::string, std::string> lastSent("/production/line/M1/parts/", "1200");
    ASSERT_TRUE(markingtest::waitFor([&] {
        const auto all = sub.waitFor(0, 0);
        return !all.empty() && all.back() == lastSent;
    }));
    // Delivery is at least once: the report before the outage may come again.
    std::vector<std::string> states;
    // A set absorbs parts reports that are delivered twice and keeps them sorted, so its first
    // element is the oldest survivor.
    std::set<int> parts;
    for (const auto &m : sub.waitFor(0, 0)) {
        if (m.first == "/production/line/M1/parts/")
            parts.insert(std::atoi(m.second.c_str()));
        else if (m.second != "MARKING")
            states.push_back(m.second);
    }
    // PAUSED is the oldest report in the queue but also the latest word on its topic, so it
    // survives while superseded parts reports make room.
    EXPECT_EQ(states, std::vector<std::string>{"PAUSED"});
    // One state and 1200 parts reports make 1201 for 1000 places, so 201 are dropped. The state
    // keeps one place, which leaves 999 parts reports, from 202 to 1200.
    ASSERT_EQ(parts.size(), 999u);
    EXPECT_EQ(*parts.begin(), 202);  // the oldest parts reports were given up
    EXPECT_EQ(*parts.rbegin(), 1200);

    mqttSocket->close();
    closeLog();
    const std::string log = readFile(logPath);
    // Further failed attempts during the same outage must not repeat the line.
    EXPECT_EQ(occurrences(log, "MQTT: connection to the broker lost"), 1u) << log;
    EXPECT_NE(log.find("MQTT: connected to the broker again"), std::string::npos) << log;
    EXPECT_NE(log.find("MQTT: 201 reports dropped while the broker could not be reached"), std::string::npos) << log;
}

TEST_F(FactoryLinkBrokerTest, ARefusedLoginIsLoggedOnceAndReported) {
    broker.refuseLogins(true);
    std::string why;
    ASSERT_TRUE(broker.restart(&why)) << why;
    const std::string logPath = skrvtest::outDir("marking_links") + "/login_log";
    std::remove(logPath.c_str());
    openLog(logPath);
    useBroker(broker.host(), broker.port());
    mqttSocket->setCredentials("line-7", "wrong");
    EXPECT_EQ(mqttSocket->open(), RUVO_ERROR_AUTHENTICATION);
    // The link keeps trying; the log does not fill with the same refusal.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Closing ends the attempts before the log is closed and counted.
    mqttSocket->close();
    closeLog();
    const std::string log = readFile(logPath);
    EXPECT_EQ(occurrences(log, "MQTT: the broker refused the login"), 1u) << log;
}

TEST_F(FactoryLinkRunTest, ThePasswordIsWrittenToNoLog) {
    const std::string logPath = skrvtest::outDir("marking_links") + "/skrvlog";
    std::remove(logPath.c_str());
    openLog(logPath);
    useBroker("127.0.0.1", 1);
    mqttSocket->setCredentials("line-7", "pa55word-secret");
    // The result is not checked, because nothing listens there. The attempt is needed only for
    // what it writes to the log.
    mqttSocket->open();
    mqttSocket->close();
    closeLog();
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    // Finding the user name proves that the login details were logged at all. Without this check
    // an empty log would pass the password check below.
    EXPECT_NE(text.str().find("line-7"), std::string::npos);
    EXPECT_EQ(text.str().find("pa55word-secret"), std::string::npos);
}

// A broker that is down costs a run nothing: its reports are queued. Forty
// runs whose reports each waited on the link for a second would take more
// than the 30 s that only a hang takes.
TEST_F(FactoryLinkRunTest, ABrokerThatIsDownDelaysNoRun) {
    useBroker("127.0.0.1", 1);  // nobody listens on port 1
    // The failed open() is part of the scenario: the socket remains in place and takes the reports
    // of the runs below.
    EXPECT_NE(mqttSocket->open(), RUVO_OK);
    head(0);
    square();
    ASSERT_TRUE(open());
    for (int i = 0; i < 40; ++i) ASSERT_EQ(mark(), RUVO_OK);
    // Deleting the socket in the test body, with reports still undelivered, makes a destructor
    // that waits for the broker count against the time limit too.
    delete mqttSocket;
    mqttSocket = nullptr;
}

TEST_F(FactoryLinkRunTest, ARunWritesOneTraceRecordWithARowPerRepeatedCopy) {
    const std::string path = skrvtest::outDir("marking_links") + "/run_trace.csv";
    // An old file would leave earlier rows in front of the ones checked here.
    std::remove(path.c_str());
    TraceLog log;
    log.setFileName(wxString::FromUTF8(path.c_str()));
    traceLog = &log;
    project->settings.settingsFlags |= 0x80000;
    head(0);
    entityGroup *group = new entityGroup(nullptr, project, project->rootGroup, false);
    project->rootGroup->addChild(group, nullptr, false, false);
    auto *e = new entityPrimary(nullptr, project, group);
    e->name = "Serial";
    e->record.flags |= ENTITY_FLAG_TRACE_DATA;
    e->geometry = drvx_geom_realloc(nullptr, 2);
    e->geometry[0] = drvx_point{1, 1, 0, 0};
    e->geometry[1] = drvx_point{2, 1, 0, DRVX_POINT_LAST};
    e->pointCount = 2;
    group->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
    // One repeat means two copies in all, and so two rows in the record.
    group->record.repeatMarks = 1;
    ASSERT_TRUE(open());
    ASSERT_EQ(mark(), RUVO_OK);
    // The log is a local object, so the global must not go on pointing to it.
    traceLog = nullptr;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string line = text.str();
    // time, seconds, then the element's pair in each of the two copies' rows
    const size_t first = line.find("\"Serial\",\"\",");
    ASSERT_NE(first, std::string::npos) << line;
    // The second row starts with two empty fields in place of time and seconds. Searching from the
    // first hit makes sure that it follows the first row.
    EXPECT_NE(line.find("\r,,\"Serial\",\"\",", first), std::string::npos) << line;
    EXPECT_EQ(line.back(), '\r');
}

// The configuration service is tried in three ways: switched off, asked from the wrong address,
// and asked from the previous machine's address.
TEST_F(FactoryLinkRunTest, HermesRemoteConfigurationIsServedToThePreviousMachineOnlyAndWhenEnabled) {
    const std::string logPath = skrvtest::outDir("marking_links") + "/hermes_config_log";
    std::remove(logPath.c_str());
    openLog(logPath);
    machineSettings &m = project->machine;
    // The previous machine gets a loopback address of its own, so the service can tell it from
    // another local caller by the source address alone.
    writeTextField(m.hermesPreviousHost, sizeof m.hermesPreviousHost, "127.0.0.2");
    m.hermesPreviousPort = 1;  // nobody answers there
    int nextPort = 0, movedPort = 0;
    {
        // Both peers listen at the same time, which guarantees two different free ports. The block
        // then ends their lives so that the sockets under test can bind those ports.
        HermesPeer a, b;
        nextPort = a.listenAny();
        movedPort = b.listenAny();
    }
    m.hermesNextPort = nextPort;
    // The answer, or "" when none came within ms.
    auto ask = [&](const char *from, const std::string &inner, int ms = 30000) {
        HermesPeer c;
        // The configuration service listens one port above the next machine's port. "refused"
        // means no connection, whereas an empty answer means connected but ignored.
        if (!c.connectTo(nextPort + 1, from)) return std::string("refused");
        c.sendMessage(inner);
        return c.receive(ms);
    };
    {
        m.factoryLinkFlags = FACTORY_LINK_HERMES;
        // The inner block destroys this socket before the second one opens on the same port.
        HermesSocket off;
        ASSERT_EQ(off.open(), RUVO_OK);
        EXPECT_EQ(ask("127.0.0.2", "<GetConfiguration/>"), "refused");
    }
    m.factoryLinkFlags = FACTORY_LINK_HERMES | FACTORY_LINK_HERMES_REMOTE;
    HermesSocket on;
    ASSERT_EQ(on.open(), RUVO_OK);
    // The connection is accepted but the request stays unanswered. Silence is the expected result,
    // so the wait is kept short.
    EXPECT_EQ(ask("127.0.0.1", "<GetConfiguration/>", 1500), "");
    // The answer to a change is the configuration now in force, so it must already name the new
    // port.
    const std::string r = ask("127.0.0.2",
                              "<SetConfiguration><DownstreamConfigurations><DownstreamConfiguration "
                              "DownstreamLaneId=\"1\" Port=\"" +
                                  std::to_string(movedPort) + "\"/></DownstreamConfigurations></SetConfiguration>");
    EXPECT_NE(r.find("<CurrentConfiguration"), std::string::npos) << r;
    EXPECT_NE(r.find("Port=\"" + std::to_string(movedPort) + "\""), std::string::npos) << r;
    HermesPeer next;
    EXPECT_TRUE(next.connectTo(movedPort));  // the session listens at the new place
    on.close();
    closeLog();
    // The change reached the log through the notification callback; the
    // settings themselves stay as they were.
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("configuration changed"), std::string::npos) << text.str();
    // The remote change applies to the running session only, so the project still holds the port
    // chosen above.
    EXPECT_EQ(m.hermesNextPort, nextPort);
}

TEST_F(FactoryLinkRunTest, AHermesBoardForecastReachesTheRegisteredDialogAndCanBeRead) {
    HermesPeer prev;
    machineSettings &m = project->machine;
    writeTextField(m.hermesPreviousHost, sizeof m.hermesPreviousHost, "127.0.0.1");
    // The test plays the previous machine: it listens, and the socket under test connects to it.
    m.hermesPreviousPort = prev.listenAny();
    m.hermesNextPort = 0;
    m.factoryLinkFlags = FACTORY_LINK_HERMES;
    HermesSocket socket;
    ASSERT_EQ(socket.open(), RUVO_OK);
    // The callback may run on another thread, hence the atomic. The start value of -2 differs from
    // the expected forecast, so the wait below cannot succeed early.
    std::atomic<int> forecastValue{-2};
    // The callback captures nothing and receives its context as a plain pointer, so the address of
    // the atomic takes the place of a dialog.
    socket.setPrevStateCallback(
        [](int state, int value, void *dialog) {
            if (state == QV_HERMES_BOARD_FORECAST) static_cast<std::atomic<int> *>(dialog)->store(value);
        },
        &forecastValue);
    ASSERT_TRUE(prev.accept());
    // The order matters: both sides exchange their service descriptions first, and the forecast is
    // sent only once the state shows that the session is established.
    ASSERT_NE(prev.receiveNotPing(30000).find("<ServiceDescription"), std::string::npos);
    ASSERT_TRUE(prev.sendMessage("<ServiceDescription MachineId=\"UP\" LaneId=\"1\" Version=\"1.2\"/>"));
    ASSERT_TRUE(markingtest::waitFor([&] { return socket.getPrevState() == QV_HERMES_NOT_AVAILABLE_NOT_READY; }));
    ASSERT_TRUE(prev.sendMessage(
        "<BoardForecast ForecastId=\"F1\" TimeUntilAvailable=\"0.25\" BoardId=\"B-7\" ProductTypeId=\"Housing\"/>"));
    // The message gives the time in seconds and the callback delivers milliseconds: 0.25 s becomes
    // 250.
    ASSERT_TRUE(markingtest::waitFor([&] { return forecastValue.load() == 250; }));
    wxString board, product;
    EXPECT_TRUE(socket.getForecastBoard(&board, &product));
    EXPECT_EQ(board, "B-7");
    EXPECT_EQ(product, "Housing");
    // The atomic is declared after the socket and so ends before it. Closing here ends the session
    // while the callback's target still exists.
    socket.close();
}

TEST(FactoryLinks, NothingIsPublishedWithoutAConnection) {
    MQTTSocket socket;
    socket.setClientId("M1");
    socket.setTopicBase("/b/");
    EXPECT_FALSE(socket.isOpen());
    socket.publishState("READY");  // dropped silently
    // A topic is base, client id and name joined together: "/b/" + "M1" + "/state/". Building it
    // needs no connection.
    EXPECT_EQ(socket.topic("/state/"), "/b/M1/state/");
}

TEST(FactoryLinks, HermesTextsFromPeersAreLoggedAsDataAndSignalsWithoutConnectionAreIgnored) {
    const std::string logPath = skrvtest::outDir("marking_links") + "/hermeslog";
    std::remove(logPath.c_str());
    openLog(logPath);
    // The text holds format characters with no arguments behind them. It has to be logged
    // character for character, because treating it as a format string would read arguments that do
    // not exist.
    hermesNotificationCallback(0, 2, "peer says %s%s%n %x", 2, nullptr);
    hermesLogCallback("line %s from %n", nullptr, 0, 3);
    closeLog();
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("peer says %s%s%n %x"), std::string::npos);
    EXPECT_NE(text.str().find("line %s from %n"), std::string::npos);

    HermesSocket socket;
    EXPECT_EQ(socket.getPrevState(), 0);
    EXPECT_EQ(socket.getNextState(), 0);
    // With no session these calls must simply return; the test passes this part if none of them
    // crashes or opens anything.
    socket.setPrevMachineReady();
    socket.setPrevStopTransport();
    socket.setNextBoardForecast();
    wxString board, product;
    EXPECT_FALSE(socket.getForecastBoard(&board, &product));
    EXPECT_FALSE(socket.isOpen());
}

// HERMES notifications arrive on the HERMES thread and reports on the
// marking thread while the settings dialog closes and reopens the smart
// interface: a report finds the open handle or none, never a deleted one.
TEST(FactoryLinks, ReportsFromOtherThreadsWhileTheSmartInterfaceReopens) {
    // Created before the threads start, because both reach it through the global pointer.
    smartSocket = new SmartSocket;
    std::atomic<bool> stop{false};
    std::atomic<long> reports{0};
    auto reporter = [&](int kind) {
        while (!stop) {
            // One thread reports through the HERMES callback and the other directly to the socket,
            // so two paths meet the reopening handle.
            if (kind == 0)
                hermesNotificationCallback(0, 1, "previous machine not reachable", 3, nullptr);
            else
                smartSocket->setState(LINK_STATE_READY);
            ++reports;
        }
    };
    std::thread hermes(reporter, 0), marking(reporter, 1);
    for (int i = 0; i < 20; ++i) {
        smartSocket->open();
        const long before = reports;
        // Let reports run against this handle before it goes.
        while (reports < before + 20) std::this_thread::yield();
        smartSocket->close();
    }
    // The threads have to be stopped and joined before the socket is deleted, since they use it
    // until their last round.
    stop = true;
    hermes.join();
    marking.join();
    EXPECT_FALSE(smartSocket->isOpen());
    delete smartSocket;
    smartSocket = nullptr;
}

TEST(FactoryLinks, MaintenanceDeviceNames) {
    EXPECT_EQ(formatMaintenanceDevice(1, 0), "Scanhead 1");
    EXPECT_EQ(formatMaintenanceDevice(2, 0), "Motion Controller OUT2");
    // An index without a device gives an empty name rather than a made-up one.
    EXPECT_EQ(formatMaintenanceDevice(8, 0), "");
}

// The trace log, with a fixed clock.
class TraceLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The log formats local time, so a fixed zone makes the expected text the same on each
        // machine.
        setenv("TZ", "UTC", 1);
        tzset();
        // The clock is a replaceable static function shared by all trace logs, which is why
        // TearDown puts the real one back.
        TraceLog::now = [] { return time_t(1714979289); };  // 2024-05-06 07:08:09 UTC
        path = skrvtest::outDir("marking_tracelog") + "/trace.csv";
        // Records are appended, so the file has to start out missing for the exact comparisons.
        std::remove(path.c_str());
        log.setFileName(wxString::FromUTF8(path.c_str()));
    }
    void TearDown() override {
        TraceLog::now = [] { return std::time(nullptr); };
    }
    std::string file() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path;
    TraceLog log;
};

TEST_F(TraceLogTest, ARunWritesTimeSecondsAndTracePairsEndingWithACarriageReturn) {
    log.record(LINK_STATE_MARKING);
    log.addTraceData("Serial", "A17");
    log.record(LINK_STATE_PAUSED);   // neither starts nor ends
    log.record(LINK_STATE_MARKING);  // a pending record is not restarted
    log.record(LINK_STATE_READY);
    // MARKING opens a record and READY closes and writes it. The second MARKING did not start
    // another, otherwise the time would appear twice.
    EXPECT_EQ(file(), "\"2024-05-06 07:08:09\",1714979289,\"Serial\",\"A17\",\r");
    EXPECT_TRUE(log.pending().empty());
    log.record(LINK_STATE_MARKING);
    // IDLE ends a record as READY does. Without trace data only time and seconds are written.
    log.record(LINK_STATE_IDLE);
    EXPECT_EQ(file(), "\"2024-05-06 07:08:09\",1714979289,\"Serial\",\"A17\",\r\"2024-05-06 07:08:09\",1714979289,\r");
}

TEST_F(TraceLogTest, FieldsAreQuotedWithQuotesDoubledAndNonAsciiReplaced) {
    // The project name is written at once as a line of its own, outside any record.
    log.writeProjectName(wxString::FromUTF8("Gehäuse \"B\""));
    log.record(LINK_STATE_MARKING);
    // Each non-ASCII character becomes a single underscore, although it takes two bytes in UTF-8.
    log.addTraceData("Name, \"x\"", wxString::FromUTF8("Ü1"));
    // A new row starts with two empty fields, so its pairs line up under those of the first row.
    log.newRow();
    log.addTraceData("n", "v");
    log.record(LINK_STATE_READY);
    EXPECT_EQ(
        file(),
        "\"Geh_use \"\"B\"\"\",\r\"2024-05-06 07:08:09\",1714979289,\"Name, \"\"x\"\"\",\"_1\",\r,,\"n\",\"v\",\r");
}

TEST_F(TraceLogTest, ANewProjectEndsThePendingRecordWithAnEmptyProjectLine) {
    // The reset works on the global log, so the fixture's log is lent to it for the duration of
    // the call.
    traceLog = &log;
    log.record(LINK_STATE_MARKING);
    log.addTraceData("a", "b");
    resetFactoryLinkReports();
    traceLog = nullptr;
    // The open record is completed and written first, then the empty project name follows on a
    // line of its own.
    EXPECT_EQ(file(), "\"2024-05-06 07:08:09\",1714979289,\"a\",\"b\",\r\"\",\r");
}

TEST_F(TraceLogTest, OverflowingPiecesAreDroppedWholeAndNoFileNameWritesNothing) {
    log.record(LINK_STATE_MARKING);
    const size_t start = log.pending().size();
    // With its quotes this name alone exceeds the buffer. The whole pair is dropped, because a
    // truncated field would break the line.
    log.addTraceData(wxString('x', TraceLog::kBufferSize), "v");
    EXPECT_EQ(log.pending().size(), start);
    while (log.pending().size() + 8 < TraceLog::kBufferSize) log.addTraceData("a", "b");
    // Each pair adds eight characters, "a","b", with both commas, so the loop above stops just
    // short of the limit.
    EXPECT_LT(log.pending().size(), TraceLog::kBufferSize);
    // Clearing the file name also discards the pending record, and no new one starts while the
    // name is empty.
    log.setFileName(wxString());
    EXPECT_TRUE(log.pending().empty());
    log.record(LINK_STATE_MARKING);
    log.addTraceData("a", "b");
    EXPECT_TRUE(log.pending().empty());
    log.record(LINK_STATE_READY);
    // Reads the original path: the record that was pending when the name was cleared was never
    // written there either.
    EXPECT_EQ(file(), "");
}

}  // namespace

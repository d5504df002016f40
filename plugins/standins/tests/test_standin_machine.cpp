// The machine-control stand-ins: the blocks they hand to the marking run,
// the waits they make, and the inputs they wait for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

#include "ruvo_error.h"
#include "standin_harness.h"

namespace {

struct blockResult {
    int rc;
    uint32_t routing;
    ruvoBinHead *block;
    int32_t head, scanhead;
};

blockResult fetch(standinPlugin &p, boundElement &e) {
    blockResult b{0, 0xDEAD, nullptr, 99, 99};
    void *block = nullptr;
    b.rc = p.getBinValue(e.handle(), &b.routing, &block, &b.head, &b.scanhead, 0);
    b.block = static_cast<ruvoBinHead *>(block);
    return b;
}

TEST(StandinDelay, WaitsItsTimeAndSendsNothing) {
    standinPlugin p("pexo_pri_delay");
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.getBinValue && p.releaseBinData && p.continuousStream);
    boundElement e(p);
    EXPECT_EQ(e.count(), 0u);  // a command element draws nothing
    std::vector<uint8_t> r = makeRecord(16, 2);
    putBe32(r, 4, 120);
    r[12] = 3;
    ASSERT_EQ(e.load(r), RUVO_OK);
    const auto start = std::chrono::steady_clock::now();
    const blockResult b = fetch(p, e);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(b.rc, RUVO_ERROR_NO_BLOCK_NOW);
    EXPECT_EQ(b.block, nullptr);
    EXPECT_GE(waited, std::chrono::milliseconds(120));
    EXPECT_EQ(b.head, -2);
    EXPECT_EQ(b.scanhead, 3);
    int32_t head = 0, scanhead = 0;
    EXPECT_EQ(p.continuousStream(e.handle(), &head, &scanhead), 0);  // the heads are flushed first
    EXPECT_EQ(scanhead, 3);
}

TEST(StandinExtTrigger, HandsTheHeadAWaitForTheTrigger) {
    standinPlugin p("pexo_pri_exttrigger");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    std::vector<uint8_t> r = makeRecord(12, 1);
    r[4] = 2;  // card
    r[5] = 1;  // a distance is given
    putHost32(r, 8, 4500);
    ASSERT_EQ(e.load(r), RUVO_OK);
    blockResult b = fetch(p, e);
    ASSERT_EQ(b.rc, RUVO_OK);
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(b.block->type, RUVO_BIN_TYPE_STRUCT);
    EXPECT_EQ(b.block->subtype, 8);
    EXPECT_EQ(ruvo_util_get_be32(&b.block->param2), 0u);
    EXPECT_EQ(ruvo_util_get_be32(&b.block->param1), 4500u);
    EXPECT_EQ(b.routing, 0x01000000u);
    EXPECT_EQ(b.scanhead, 2);
    // One block at a time: a second request before the release is refused.
    EXPECT_EQ(fetch(p, e).rc, RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(p.releaseBinData(e.handle(), 7), RUVO_OK);
    b = fetch(p, e);
    EXPECT_EQ(b.rc, RUVO_OK);
    // Deleting the element with a block pending frees it (checked by the
    // leak checker of the sanitizer build).
}

TEST(StandinLaserOutput, EnabledOutputsBecomeTheHeadsOutputRecord) {
    standinPlugin p("pexo_pri_laseroutput");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    std::vector<uint8_t> r = makeRecord(484, 7);
    // "Ana10_3" 1023, "LP8_1_Bits" 0xA5 with mask 0x0F, "Digi16_2" 0x1234
    // with mask 0xFF00, "Digi32_1" 0x01020304, serial text 2.
    putBe16(r, 16, 1023);
    r[8] = 0xA5;
    r[269] = 0x0F;
    putBe16(r, 36, 0x1234);
    putBe16(r, 40, 0xFF00);
    putBe32(r, 52, 0x01020304);
    std::memcpy(&r[271], "SER2", 4);
    putBe32(r, 4, (1u << 6) | (1u << 23) | (1u << 16) | (1u << 17) | (1u << 26));
    r[60] = 1;
    ASSERT_EQ(e.load(r), RUVO_OK);
    const blockResult b = fetch(p, e);
    ASSERT_EQ(b.rc, RUVO_OK);
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(b.block->subtype, 6);
    ASSERT_EQ(b.block->dataSize, 472);
    const uint8_t *io = RUVO_BIN_DATA(b.block);
    EXPECT_EQ(ruvo_util_get_be32(io), 0x40u | 0x800000u | 0x10000u | 0x20000u | 0x4000000u);
    EXPECT_EQ(ruvo_util_get_be16(io + 26), 0x03FF);
    EXPECT_EQ(io[4], 0xA5);
    EXPECT_EQ(io[258], 0x0F);
    EXPECT_EQ(ruvo_util_get_be16(io + 12), 0x1234);
    EXPECT_EQ(ruvo_util_get_be16(io + 16), 0xFF00);
    EXPECT_EQ(ruvo_util_get_be32(io + 48), 0x01020304u);
    EXPECT_EQ(std::memcmp(io + 261, "SER2", 4), 0);
    EXPECT_EQ(io[22], 0);  // outputs that are not enabled stay empty
    EXPECT_EQ(b.scanhead, 1);
    EXPECT_EQ(b.routing, 0x01000000u);
    p.releaseBinData(e.handle(), 7);

    putBe16(r, 16, 1024);  // beyond a 10-bit output
    EXPECT_EQ(e.load(r), RUVO_ERROR_OUT_OF_RANGE);
}

TEST(StandinLaserInput, WaitsUntilTheMaskedInputsMatchOnItsHead) {
    standinPlugin p("pexo_pri_laserinput");
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.checkInputValue);
    EXPECT_EQ(p.getBinValue, nullptr);
    boundElement e(p);
    std::vector<uint8_t> r = makeRecord(956, 4);
    putBe32(r, 4, 0x2000 | 0x20000);  // digital 8-bit input 1 and the 32-bit input
    r[30] = 0x05;
    r[32] = 0x0F;  // only the low four bits count
    putBe32(r, 52, 0x100);
    r[60] = 2;
    ASSERT_EQ(e.load(r), RUVO_OK);

    std::vector<uint8_t> state(472, 0);
    putBe32(state, 0, 0x2000 | 0x20000);
    state[6] = 0xF5;
    putBe32(state, 48, 0x100);
    EXPECT_EQ(p.checkInputValue(e.handle(), state.data(), 2), RUVO_OK);
    EXPECT_EQ(p.checkInputValue(e.handle(), state.data(), 1), RUVO_ERROR_NO_BLOCK_NOW);  // another head
    state[6] = 0xF4;
    EXPECT_EQ(p.checkInputValue(e.handle(), state.data(), 2), RUVO_ERROR_NO_BLOCK_NOW);
    state[6] = 0x05;
    putBe32(state, 0, 0x2000);  // the head has not reported the 32-bit input
    EXPECT_EQ(p.checkInputValue(e.handle(), state.data(), 2), RUVO_ERROR_NO_BLOCK_NOW);
    EXPECT_EQ(p.checkInputValue(e.handle(), nullptr, 2), RUVO_ERROR_INVALID_INPUT);
}

TEST(StandinMotion, TheEnginesOwnRecordsMoveTheirAxes) {
    standinPlugin p("pexo_pri_motion");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    // As the engine builds a move of axis 1 of OUT3: the length word in
    // the host's byte order.
    std::vector<uint8_t> r(48, 0);
    putBe16(r, 0, 2);
    const uint16_t length = 48;
    std::memcpy(&r[2], &length, 2);
    putHost32(r, 4, 0x10 | 0x2);
    putBe32(r, 8, 2);
    putBe32(r, 16, -12346);
    putBe32(r, 28, 50000);
    ASSERT_EQ(e.load(r), RUVO_OK);
    EXPECT_EQ(ruvo_util_get_be16(&e.saved()[2]), 48);  // saved in network order
    blockResult b = fetch(p, e);
    ASSERT_EQ(b.rc, RUVO_OK);
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(b.block->subtype, 5);
    ASSERT_EQ(b.block->dataSize, 136);
    const uint8_t *d = RUVO_BIN_DATA(b.block);
    EXPECT_EQ(d[0], 0x2);  // axis 1
    EXPECT_EQ(d[1], 0x2);  // its flag 0x2
    EXPECT_EQ(d[3], 0x0);
    EXPECT_EQ(int32_t(ruvo_util_get_be32(d + 12)), -12346);
    EXPECT_EQ(ruvo_util_get_be32(d + 44), 50000u);
    EXPECT_EQ(b.routing, 0x08000000u);  // OUT3
    EXPECT_EQ(b.head, -1);
    p.releaseBinData(e.handle(), 0);

    // Referencing axes 0 and 3 of OUT2 (version 1).
    std::vector<uint8_t> ref = makeRecord(48, 1);
    putBe32(ref, 4, 0x208 | 0x208000);
    putBe32(ref, 8, 1);
    ASSERT_EQ(e.load(ref), RUVO_OK);
    b = fetch(p, e);
    ASSERT_EQ(b.rc, RUVO_OK);
    d = RUVO_BIN_DATA(b.block);
    EXPECT_EQ(d[0], 0x9);
    EXPECT_EQ(d[3], 0x9);
    EXPECT_EQ(b.routing, 0x04000000u);
    p.releaseBinData(e.handle(), 0);

    // A record that names no axis sends nothing.
    ASSERT_EQ(e.load(makeRecord(48, 2)), RUVO_OK);
    EXPECT_EQ(fetch(p, e).rc, RUVO_ERROR_NO_BLOCK_NOW);
}

// The host's stop flag as a test sets it.
std::atomic<int> hostStop{0};
int32_t hostIsStopRequested() { return hostStop.load(); }

// The waiting kinds: a stop of the run ends their wait at once and nothing is
// sent; a host whose table predates the stop entry gets the whole wait.
TEST(StandinWaits, AStopEndsTheWaitAndAnOlderHostWaitsItOut) {
    struct waitCase {
        const char *plugin;
        std::vector<uint8_t> (*record)(int32_t delayMs);
        int unstoppedResult;
    };
    const waitCase cases[] = {
        {"pexo_pri_delay",
         [](int32_t ms) {
             std::vector<uint8_t> r = makeRecord(16, 2);
             putBe32(r, 4, ms);
             return r;
         },
         RUVO_ERROR_NO_BLOCK_NOW},
        {"pexo_pri_motion",
         [](int32_t ms) {
             std::vector<uint8_t> r = makeRecord(48, 2);
             putBe32(r, 4, 0x8);
             putBe32(r, 8, 1);
             putBe32(r, 12, 5000);
             putBe32(r, 24, 10000);
             putBe32(r, 36, ms);
             return r;
         },
         RUVO_OK},
    };
    for (const waitCase &c : cases) {
        SCOPED_TRACE(c.plugin);
        standinPlugin p(c.plugin);
        ASSERT_TRUE(p.loaded());
        auto setServices = reinterpret_cast<drvx_set_host_services_fn>(p.symbol("drvx_set_host_services"));
        ASSERT_NE(setServices, nullptr);
        pluginHostServices table{sizeof(pluginHostServices), nullptr, nullptr, &hostIsStopRequested};
        setServices(&table);
        boundElement e(p);

        // Two minutes, stopped 0.2 s in: waiting them out would exceed the
        // 30 s that only a hang takes.
        hostStop = 0;
        ASSERT_EQ(e.load(c.record(120000)), RUVO_OK);
        auto start = std::chrono::steady_clock::now();
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            hostStop = 1;
        });
        blockResult b = fetch(p, e);
        auto waited = std::chrono::steady_clock::now() - start;
        stopper.join();
        EXPECT_EQ(b.rc, RUVO_ERROR_STOPPED);
        EXPECT_EQ(b.block, nullptr);
        EXPECT_GE(waited, std::chrono::milliseconds(200));
        EXPECT_LT(waited, std::chrono::seconds(30));

        // Not stopped: the whole time.
        hostStop = 0;
        ASSERT_EQ(e.load(c.record(250)), RUVO_OK);
        start = std::chrono::steady_clock::now();
        b = fetch(p, e);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
        EXPECT_EQ(b.rc, c.unstoppedResult);
        if (b.block) p.releaseBinData(e.handle(), 0);

        // A host built before the stop entry: its size ends before it, so a
        // stop it cannot report does not cut the wait.
        hostStop = 1;
        table.size = uint32_t(offsetof(pluginHostServices, isStopRequested));
        setServices(&table);
        start = std::chrono::steady_clock::now();
        b = fetch(p, e);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
        EXPECT_EQ(b.rc, c.unstoppedResult);
        if (b.block) p.releaseBinData(e.handle(), 0);
        setServices(nullptr);
        hostStop = 0;
    }
}

// A pseudo terminal stands in for the serial device.
class pseudoTerminal {
  public:
    pseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slave_ = ptsname(master_);
    }
    ~pseudoTerminal() {
        if (master_ >= 0) close(master_);
    }
    const std::string &slave() const { return slave_; }
    // Reads what arrives until text was seen or timeoutMs passed.
    bool await(const std::string &text, int timeoutMs) {
        std::string seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd f{master_, POLLIN, 0};
            if (poll(&f, 1, 20) <= 0 || !(f.revents & POLLIN)) continue;
            char buffer[256];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) seen.append(buffer, size_t(n));
            if (seen.find(text) != std::string::npos) return true;
        }
        return false;
    }
    void send(const std::string &text) { EXPECT_EQ(write(master_, text.data(), text.size()), ssize_t(text.size())); }

  private:
    int master_ = -1;
    std::string slave_;
};

std::vector<uint8_t> serialRecord(standinPlugin &p, const std::string &device, const std::string &text,
                                  const std::string &expected, int32_t timeout) {
    boundElement fresh(p);
    std::vector<uint8_t> r = fresh.saved();
    std::memset(&r[4], 0, 96);
    std::memcpy(&r[4], device.data(), device.size());
    std::memcpy(&r[114], text.data(), text.size());
    std::memcpy(&r[1136], expected.data(), expected.size());
    putHost32(r, 1116, expected.empty() ? 0 : 1);
    putHost32(r, 1132, uint32_t(timeout));
    return r;
}

TEST(StandinSerialPort, SendsItsTextAndWaitsForTheAnswer) {
    pseudoTerminal pty;
    ASSERT_FALSE(pty.slave().empty());
    standinPlugin p("pexo_pri_serialport");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    ASSERT_EQ(e.load(serialRecord(p, pty.slave(), "START 42\r", "READY", 30000)), RUVO_OK);
    blockResult b{};
    std::thread run([&] { b = fetch(p, e); });
    EXPECT_TRUE(pty.await("START 42\r", 30000));
    pty.send("...READ");
    pty.send("Y\r\n");
    run.join();
    EXPECT_EQ(b.rc, RUVO_ERROR_NO_BLOCK_NOW);  // done, nothing for the heads
    EXPECT_EQ(b.block, nullptr);

    // No answer: a receive error once the time-out has passed.
    ASSERT_EQ(e.load(serialRecord(p, pty.slave(), "PING", "PONG", 150)), RUVO_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(p, e).rc, RUVO_ERROR_RECEIVE);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

    // A wait of two minutes for the answer ends when the run is stopped,
    // long before the 30 s that only a hang takes.
    auto setServices = reinterpret_cast<drvx_set_host_services_fn>(p.symbol("drvx_set_host_services"));
    ASSERT_NE(setServices, nullptr);
    pluginHostServices table{sizeof(pluginHostServices), nullptr, nullptr, &hostIsStopRequested};
    setServices(&table);
    hostStop = 0;
    ASSERT_EQ(e.load(serialRecord(p, pty.slave(), "PING", "PONG", 120000)), RUVO_OK);
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        hostStop = 1;
    });
    EXPECT_EQ(fetch(p, e).rc, RUVO_ERROR_STOPPED);
    stopper.join();
    setServices(nullptr);
    hostStop = 0;
}

TEST(StandinSerialPort, OnlyDeviceFilesAreOpened) {
    standinPlugin p("pexo_pri_serialport");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    EXPECT_EQ(e.load(serialRecord(p, "/etc/passwd", "X", "", 100)), RUVO_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(e.load(serialRecord(p, "/dev/tty/../../etc/passwd", "X", "", 100)), RUVO_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(e.load(serialRecord(p, "/dev/sda", "X", "", 100)), RUVO_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(e.load(serialRecord(p, "/dev/watchdog", "X", "", 100)), RUVO_ERROR_OUT_OF_RANGE);
    ASSERT_EQ(e.load(serialRecord(p, "/dev/ttyStandinNoSuchPort", "X", "", 100)), RUVO_OK);
    EXPECT_EQ(fetch(p, e).rc, RUVO_ERROR_OPEN_FILE);
}

// A rate the platform cannot open a port at is refused when the record
// comes, not at the run; 0 stands for the default rate.
TEST(StandinSerialPort, OnlyRatesThePlatformOpensAreTaken) {
    standinPlugin p("pexo_pri_serialport");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    const struct {
        double baud;
        int rc;
    } cases[] = {{0, RUVO_OK},
                 {9600, RUVO_OK},
                 {115200, RUVO_OK},
                 {12345, RUVO_ERROR_OUT_OF_RANGE},
                 {9600.5, RUVO_ERROR_OUT_OF_RANGE},
                 {-9600, RUVO_ERROR_OUT_OF_RANGE},
                 {std::nan(""), RUVO_ERROR_OUT_OF_RANGE}};
    for (const auto &c : cases) {
        std::vector<uint8_t> r = serialRecord(p, "/dev/ttyS0", "X", "", 100);
        std::memcpy(&r[100], &c.baud, sizeof c.baud);
        EXPECT_EQ(e.load(r), c.rc) << c.baud;
    }
}

}  // namespace

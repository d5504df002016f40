// The simulated device plug-ins on their own: loaded like the engine loads
// them, driven through their entry points, watched through the IO callback,
// their JSON log and their pictures.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ruvo_device.h"
#include "ruvo_dlib.h"
#include "ruvo_util.h"
#include "simPngReader.h"

namespace fs = std::filesystem;

namespace {

// One loaded plug-in with its entry points as typed pointers. When loading fails, lib and the
// pointers stay null, so a test has to check before it calls. The destructor releases the library,
// so instances must be destroyed while the SimLib still exists.
struct SimLib {
    ruvoDlib *lib = nullptr;
    ruvo_create_instance2_fn create = nullptr;
    ruvo_instance_fn destroy = nullptr, init = nullptr, exit = nullptr, isBusy = nullptr;
    ruvo_set_io_callback_fn setCallback = nullptr;
    ruvo_set_loaded_data_fn setLoaded = nullptr;
    ruvo_set_config_data_fn setConfig = nullptr;
    ruvo_get_config_value_fn getConfigValue = nullptr;
    ruvo_set_bin_value_fn setBin = nullptr;
    ruvo_get_bin_value_fn getBin = nullptr;
    ruvo_release_bin_data_fn releaseBin = nullptr;
    ruvo_get_digi_value_fn getDigi = nullptr;
    ruvo_get_num_value_fn getNum = nullptr;
    ruvo_get_config_info_data_fn info = nullptr;
    ruvo_get_capabilities_fn caps = nullptr;
    ruvo_get_name_fn name = nullptr;
    ruvo_get_save_data_fn getSave = nullptr;

    explicit SimLib(const std::string &file) {
        std::string path = std::string(SIM_PLUGIN_DIR) + "/" + file;
        lib = ruvo_dlib_load(path.c_str());
        if (!lib) return;
        auto sym = [&](const char *n) { return ruvo_dlib_get_symbol(lib, n); };
        create = reinterpret_cast<ruvo_create_instance2_fn>(sym("ruvo_create_instance2"));
        destroy = reinterpret_cast<ruvo_instance_fn>(sym("ruvo_delete_instance"));
        init = reinterpret_cast<ruvo_instance_fn>(sym("ruvo_init"));
        exit = reinterpret_cast<ruvo_instance_fn>(sym("ruvo_exit"));
        isBusy = reinterpret_cast<ruvo_instance_fn>(sym("ruvo_is_busy"));
        setCallback = reinterpret_cast<ruvo_set_io_callback_fn>(sym("ruvo_set_io_callback"));
        setLoaded = reinterpret_cast<ruvo_set_loaded_data_fn>(sym("ruvo_set_loaded_data"));
        setConfig = reinterpret_cast<ruvo_set_config_data_fn>(sym("ruvo_set_config_data"));
        getConfigValue = reinterpret_cast<ruvo_get_config_value_fn>(sym("ruvo_get_config_value"));
        setBin = reinterpret_cast<ruvo_set_bin_value_fn>(sym("ruvo_set_bin_value"));
        getBin = reinterpret_cast<ruvo_get_bin_value_fn>(sym("ruvo_get_bin_value"));
        releaseBin = reinterpret_cast<ruvo_release_bin_data_fn>(sym("ruvo_release_bin_data"));
        getDigi = reinterpret_cast<ruvo_get_digi_value_fn>(sym("ruvo_get_digi_value"));
        getNum = reinterpret_cast<ruvo_get_num_value_fn>(sym("ruvo_get_num_value"));
        info = reinterpret_cast<ruvo_get_config_info_data_fn>(sym("ruvo_get_config_info_data"));
        caps = reinterpret_cast<ruvo_get_capabilities_fn>(sym("ruvo_get_capabilities"));
        name = reinterpret_cast<ruvo_get_name_fn>(sym("ruvo_get_name"));
        getSave = reinterpret_cast<ruvo_get_save_data_fn>(sym("ruvo_get_save_data"));
    }
    ~SimLib() { ruvo_dlib_release(lib); }
};

// What the callback saw, in order: "d6=1", "bin:3:5" (subtype and param1),
// "n5=9" ...
struct Recorder {
    // Guards events and lastBlock. lib and instance are not covered: open sets them before it
    // registers the callback.
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<std::string> events;
    SimLib *lib = nullptr;
    void *instance = nullptr;
    std::vector<uint8_t> lastBlock;

    // The count is the total since the test began, not the number of new events, so a test that
    // has waited for 1 and expects 3 more asks for 4. It returns at once when enough are there.
    bool waitFor(size_t count, int ms = 30000) {  // the default only catches a hang
        std::unique_lock<std::mutex> lock(mtx);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return events.size() >= count; });
    }
    // Hands out a copy, so a test can compare it while the callback goes on adding events.
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lock(mtx);
        return events;
    }
};
// The callback gets only flags and an id, no pointer of the caller's, so it finds the current
// test's recorder here.
Recorder *g_recorder = nullptr;

// Reads the value that a notification announces and records it as text. It may run on a thread
// other than the test's, hence the locking. A notification of another sort, or one whose value
// cannot be read, still adds an empty event and so still counts in waitFor.
void recordCallback(uint32_t flags, uint32_t id) {
    Recorder *r = g_recorder;
    if (!r || id != 77) return;
    std::string event;
    if (flags == RUVO_DIGI_IO6) {
        uint8_t v = 0;
        if (r->lib->getDigi(r->instance, 6, &v) == RUVO_OK) event = "d6=" + std::to_string(v);
    } else if (flags == RUVO_NUM_IO5) {
        double v = 0;
        if (r->lib->getNum(r->instance, 5, &v) == RUVO_OK) event = "n5=" + std::to_string(int(v));
    } else if (flags & RUVO_BIN_IO_MASK) {
        uint32_t out = flags == RUVO_BIN_IO7 ? 7 : 8;
        ruvoBinHead *b = nullptr;
        if (r->lib->getBin(r->instance, out, &b) == RUVO_OK && b) {
            event = "bin:" + std::to_string(b->subtype) + ":" + std::to_string(ruvo_util_get_be32(&b->param1));
            // This lock ends with the inner block, before the second one below; locking the mutex
            // twice on one thread would hang.
            std::lock_guard<std::mutex> lock(r->mtx);
            // Head and data are copied out here because the block is handed back to the device
            // just below.
            r->lastBlock.assign(reinterpret_cast<uint8_t *>(b),
                                reinterpret_cast<uint8_t *>(b) + RUVO_BIN_HEAD_SIZE + b->dataSize);
        }
        // Reached whether or not getBin delivered a block.
        r->lib->releaseBin(r->instance, out);
    }
    std::lock_guard<std::mutex> lock(r->mtx);
    r->events.push_back(event);
    r->cv.notify_all();
}

// Reads the whole log afresh at each call, one JSON record per element; a log that does not exist
// yet gives an empty list.
std::vector<std::string> readLog(const fs::path &dir) {
    std::vector<std::string> lines;
    std::ifstream in(dir / "sim_log.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A plain text search, not a JSON parser: the needle has to match the quotes and spacing exactly
// as the device writes them.
std::vector<std::string> linesWith(const std::vector<std::string> &lines, const std::string &needle) {
    std::vector<std::string> out;
    for (const auto &l : lines)
        if (l.find(needle) != std::string::npos) out.push_back(l);
    return out;
}

// Builds a control block: flags, the laser byte, the point count and then 12 bytes per point,
// three big-endian values each. One laser state holds for the whole block, so a stroke that ends
// with the laser off takes two blocks. The caller owns the result and normally passes it to send.
ruvoBinHead *vectorBlock(bool laser, std::vector<std::array<int32_t, 3>> points) {
    ruvoBinHead *b = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, RUVO_BIN_SUBTYPE_STRUCT_CTRL, 0,
                                              RUVO_CTRL_DATA_SIZE(int(points.size())));
    uint8_t *d = RUVO_BIN_DATA(b);
    ruvo_util_put_be32(d, RUVO_CTRL_FLAG_MARKING);
    d[RUVO_CTRL_OFS_LASER] = laser ? 1 : 0;
    ruvo_util_put_be16(d + RUVO_CTRL_OFS_COUNT, uint16_t(points.size()));
    // The cast to unsigned keeps the bits of negative coordinates: -250 is stored as 0xFFFFFF06.
    for (size_t i = 0; i < points.size(); ++i)
        for (int k = 0; k < 3; ++k)
            ruvo_util_put_be32(d + RUVO_CTRL_OFS_POINTS + 12 * i + 4 * k, uint32_t(points[i][size_t(k)]));
    return b;
}

// A block without data, for subtypes where the head says it all; param1 is stored big-endian, as
// recordCallback reads it back.
ruvoBinHead *simpleBlock(int subtype, uint32_t param1) {
    ruvoBinHead *b = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, uint8_t(subtype), 0, 0);
    ruvo_util_put_be32(&b->param1, param1);
    return b;
}

// Passes the block to input 7 and releases it whatever the answer, so b must not be touched
// afterwards. Checks on the block's own fields have to come before this call.
int send(SimLib &lib, void *inst, ruvoBinHead *b) {
    int r = lib.setBin(inst, 7, b);
    ruvo_util_release_bin_data(b);
    return r;
}

using simpng::readPng;

// Gives each test an empty folder of its own, where the plug-in's log, pictures and control file
// are found, and a recorder for the callback.
class SimDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(std::getenv("SKRV_TEST_OUT") ? std::getenv("SKRV_TEST_OUT") : "/tmp") /
              ("sim_devices_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Set before the test body creates an instance, so that its files land in this test's
        // folder.
        setenv("SKRV_SIM_DIR", dir.c_str(), 1);
        g_recorder = &recorder;
    }
    void TearDown() override {
        // Cleared before the recorder member is destroyed, so a late callback finds null instead
        // of a dead object.
        g_recorder = nullptr;
        unsetenv("SKRV_SIM_DIR");
    }
    // An opened instance with the recorder as its callback (id 77).
    void *open(SimLib &lib, const std::string &config = std::string()) {
        void *inst = lib.create(0);
        // Both are filled in before the callback is registered, because recordCallback uses them
        // without checking. An empty config is not sent at all, which leaves the device at its
        // defaults.
        recorder.lib = &lib;
        recorder.instance = inst;
        lib.setCallback(inst, recordCallback, 77);
        if (!config.empty()) lib.setLoaded(inst, uint32_t(config.size()), config.data());
        return inst;
    }
    fs::path dir;
    Recorder recorder;
};

TEST_F(SimDeviceTest, EveryKindNamesItselfInItsInformationRecord) {
    const struct {
        const char *file;
        uint32_t kind;
    } kinds[] = {{"sim_scanner.so", 1}, {"sim_motion.so", 2},    {"sim_video.so", 4},
                 {"sim_laser.so", 8},   {"sim_zshifter.so", 16}, {"sim_process.so", 64}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.file);
        SimLib lib(k.file);
        ASSERT_NE(lib.lib, nullptr) << ruvo_dlib_last_error();
        ASSERT_TRUE(lib.create && lib.destroy && lib.info && lib.setCallback);
        EXPECT_EQ(lib.caps(), RUVO_CAPABILITY_CONFIG_VALUES | RUVO_CAPABILITY_IO_CALLBACK);
        EXPECT_STRNE(lib.name(), "");
        // The query flag asks for an instance just to read its information; it is neither given a
        // callback nor initialised here.
        void *inst = lib.create(RUVO_CREATE_QUERY);
        ASSERT_NE(inst, nullptr);
        // The 0xCC filling makes a field the plug-in did not write stand out, where zeros could
        // pass for an answer.
        std::vector<uint8_t> record(RUVO_DEVICE_INFO_SIZE, 0xCC);
        EXPECT_EQ(lib.info(inst, record.data()), RUVO_OK);
        uint32_t kind;
        // The kind is at byte 4 and the part that depends on the kind starts at byte 8. Both are
        // in the machine's own byte order, unlike the big-endian block fields.
        std::memcpy(&kind, &record[4], 4);
        EXPECT_EQ(kind, k.kind);
        if (k.kind == 1) {
            int32_t fieldMm;
            std::memcpy(&fieldMm, &record[8 + RUVO_SCANNER_INFO_FIELD_SIZE_MM], 4);
            EXPECT_EQ(fieldMm, 100);
        }
        lib.destroy(inst);
    }
}

TEST_F(SimDeviceTest, ScannerCardOffersTheConfiguredPortsAndOwnOutputs) {
    SimLib lib("sim_scanner.so");
    ASSERT_NE(lib.lib, nullptr) << ruvo_dlib_last_error();
    // Offsets count from byte 8 of the record, past the common head; memcpy avoids any demand on
    // alignment.
    auto word = [](const std::vector<uint8_t> &record, size_t offset) {
        uint32_t v;
        std::memcpy(&v, &record[8 + offset], 4);
        return v;
    };
    std::vector<uint8_t> record(RUVO_DEVICE_INFO_SIZE, 0xCC);
    void *inst = open(lib);
    ASSERT_EQ(lib.info(inst, record.data()), RUVO_OK);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_OUTPUT_KINDS), 0x203E003u);  // the defaults
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_INPUT_CAPS), 0x3E000u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(word(record, RUVO_SCANNER_INFO_PORTS + 4 * i), 0u) << i;
    lib.destroy(inst);

    // ownout is a list of pairs, kind then mask: 0x2000 with 0x0F and 0x800000 with 0x80. The
    // pairs fill the port slots in order, 4 bytes apart, and the third slot stays 0.
    inst = open(lib, "outkinds=0x822001;inkinds=0x2000;ownout=0x2000,0x0F,0x800000,0x80;cardcaps=0x80000");
    ASSERT_EQ(lib.info(inst, record.data()), RUVO_OK);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_OUTPUT_KINDS), 0x822001u);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_INPUT_CAPS), 0x2000u);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_CAPS), 0x80000u);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_PORTS), 0x2000u);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_PORT_MASKS), 0x0Fu);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_PORTS + 4), 0x800000u);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_PORT_MASKS + 4), 0x80u);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_PORTS + 8), 0u);
    // An odd count ignores the unpaired kind; an empty list clears them.
    lib.setConfig(inst, "sim_command", "ownout=0x4000,1,0x8000");
    // The new list replaces the old one instead of adding to it: 0x4000 takes the first slot, the
    // unpaired 0x8000 is dropped, and the second slot, which held 0x800000, is 0 again.
    ASSERT_EQ(lib.info(inst, record.data()), RUVO_OK);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_PORTS), 0x4000u);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_PORTS + 4), 0u);
    lib.setConfig(inst, "sim_command", "ownout=");
    ASSERT_EQ(lib.info(inst, record.data()), RUVO_OK);
    EXPECT_EQ(word(record, RUVO_SCANNER_INFO_PORTS), 0u);
    lib.destroy(inst);
}

TEST_F(SimDeviceTest, EndOfDataStartsTheBusyHandshakeFromTheDevicesThread) {
    SimLib lib("sim_scanner.so");
    void *inst = open(lib);
    ASSERT_EQ(lib.init(inst), RUVO_OK);
    // Waiting here fixes the order of events: the version text is in the list before the end block
    // can cause any.
    ASSERT_TRUE(recorder.waitFor(1));  // the version text after opening
    EXPECT_EQ(send(lib, inst, simpleBlock(RUVO_BIN_SUBTYPE_STRUCT_CTRLEND, 5)), RUVO_OK);
    ASSERT_TRUE(recorder.waitFor(4));
    // After the version text, digital output 6 goes up and down again, and only then does the
    // device send back the end block, subtype 3, with the same param1 of 5.
    std::vector<std::string> expected = {"bin:37:0", "d6=1", "d6=0", "bin:3:5"};
    EXPECT_EQ(recorder.snapshot(), expected);
    EXPECT_EQ(lib.isBusy(inst), 0);
    lib.exit(inst);
    lib.destroy(inst);
}

TEST_F(SimDeviceTest, AnswersBusyAsOftenAsToldAndFailsWithTheGivenCode) {
    SimLib lib("sim_laser.so");
    void *inst = open(lib, "busy=3;handshake=none");
    ASSERT_EQ(lib.init(inst), RUVO_OK);
    std::vector<int> answers;
    for (int i = 0; i < 5; ++i) answers.push_back(send(lib, inst, simpleBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBSTART, 0)));
    // busy=3 is used up by the first three blocks, which get 12; the two after that are accepted
    // with 1.
    EXPECT_EQ(answers, (std::vector<int>{12, 12, 12, 1, 1}));
    // failnext holds for a single block: the first one gets 17 and the next is accepted again.
    lib.setConfig(inst, "sim_command", "failnext=17");
    EXPECT_EQ(send(lib, inst, simpleBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBEND, 0)), 17);
    EXPECT_EQ(send(lib, inst, simpleBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBEND, 0)), 1);
    lib.setConfig(inst, "sim_command", "fail=9");
    EXPECT_EQ(send(lib, inst, simpleBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBEND, 0)), 9);
    lib.destroy(inst);

    auto log = readLog(dir);
    // A block is logged by its outcome: three busy answers, two failures (17 and 9) and three
    // accepted blocks, namely two job starts and one job end.
    EXPECT_EQ(linesWith(log, "\"ev\":\"busy\"").size(), 3u);
    EXPECT_EQ(linesWith(log, "\"ev\":\"fail\"").size(), 2u);
    EXPECT_EQ(linesWith(log, "\"ev\":\"block\"").size(), 3u);
}

TEST_F(SimDeviceTest, LogsEveryBlockWithItsDecodedPoints) {
    SimLib lib("sim_scanner.so");
    void *inst = open(lib, "handshake=none");
    ASSERT_EQ(lib.init(inst), RUVO_OK);
    // The last point holds the largest and the smallest 32-bit values, to catch a lost sign or a
    // cut number. The smallest is written as a subtraction because 2147483648 itself does not fit
    // an int.
    ruvoBinHead *b = vectorBlock(true, {{1500, -250, 0}, {-7, 8, 9}, {2147483647, -2147483647 - 1, 3}});
    ruvo_util_put_be32(&b->param1, 0x1234);
    // Checked before send, which releases the block.
    EXPECT_EQ(b->dataSize, 104);
    EXPECT_EQ(send(lib, inst, b), RUVO_OK);
    lib.destroy(inst);
    auto blocks = linesWith(readLog(dir), "\"ev\":\"block\"");
    ASSERT_EQ(blocks.size(), 1u);
    const std::string &line = blocks[0];
    // param1 was set to 0x1234, which is 4660 in the log's decimal notation.
    EXPECT_NE(line.find("\"type\":7,\"sub\":2,\"size\":104,\"p1\":4660"), std::string::npos) << line;
    EXPECT_NE(line.find("\"laser\":1,\"count\":3"), std::string::npos) << line;
    EXPECT_NE(line.find("\"points\":[[1500,-250,0],[-7,8,9],[2147483647,-2147483648,3]]"), std::string::npos) << line;
    EXPECT_NE(line.find("\"id\":77"), std::string::npos) << line;
}

TEST_F(SimDeviceTest, QuietModeCountsVectorBlocksInsteadOfLoggingAndDrawingThem) {
    SimLib lib("sim_scanner.so");
    void *inst = open(lib, "quiet=1;handshake=none");
    ASSERT_EQ(lib.init(inst), RUVO_OK);
    EXPECT_EQ(send(lib, inst, vectorBlock(true, {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}})), RUVO_OK);
    EXPECT_EQ(send(lib, inst, vectorBlock(false, {{0, 1000, 0}})), RUVO_OK);
    EXPECT_EQ(send(lib, inst, simpleBlock(RUVO_BIN_SUBTYPE_STRUCT_CTRLEND, 1)), RUVO_OK);
    char text[32] = {};
    ASSERT_EQ(lib.getConfigValue(inst, "quiet_blocks", text, sizeof text), RUVO_OK);
    // The end block is not counted: two vector blocks with 3 + 1 = 4 points remain.
    EXPECT_STREQ(text, "2");
    ASSERT_EQ(lib.getConfigValue(inst, "quiet_points", text, sizeof text), RUVO_OK);
    EXPECT_STREQ(text, "4");
    lib.exit(inst);
    lib.destroy(inst);
    auto blocks = linesWith(readLog(dir), "\"ev\":\"block\"");
    ASSERT_EQ(blocks.size(), 1u);  // only the end of the data
    EXPECT_NE(blocks[0].find("\"sub\":3"), std::string::npos);
    // The end block with param1 1 would otherwise have produced this picture.
    EXPECT_FALSE(fs::exists(dir / "scanner_77_job1.png"));
}

TEST_F(SimDeviceTest, RefusesAVectorBlockWhoseCountOverrunsItsData) {
    SimLib lib("sim_scanner.so");
    void *inst = open(lib);
    ASSERT_EQ(lib.init(inst), RUVO_OK);
    ruvoBinHead *b = vectorBlock(true, {{0, 0, 0}, {1, 1, 1}});
    // The block was built with room for two points; only the count is changed, so a device that
    // believed it would read 38 points past the data.
    ruvo_util_put_be16(RUVO_BIN_DATA(b) + RUVO_CTRL_OFS_COUNT, 40);
    EXPECT_EQ(send(lib, inst, b), RUVO_ERROR_INVALID_INPUT);
    lib.destroy(inst);
    // The refusal leaves exactly one record of its own in the log.
    EXPECT_EQ(linesWith(readLog(dir), "\"ev\":\"malformed\"").size(), 1u);
}

TEST_F(SimDeviceTest, RendersMarksAndJumpsWhenAJobEnds) {
    SimLib lib("sim_scanner.so");
    // 200 pixels show a field of 100 mm, and coordinates are in thousandths of a millimetre. The
    // corner (-20000, -20000) is thus 20 mm or 40 pixels off the centre, at pixel (60, 140).
    void *inst = open(lib, "field=100;png=200");
    ASSERT_EQ(lib.init(inst), RUVO_OK);
    // A stroke of four corners of a square, as the engine sends it: the
    // first three points with the laser on, the last one with it off. The
    // mirrors start at (0, 0), so the way to the first corner is a jump.
    EXPECT_EQ(send(lib, inst, vectorBlock(true, {{-20000, -20000, 0}, {20000, -20000, 0}, {20000, 20000, 0}})),
              RUVO_OK);
    // The laser-off block ends the stroke: the way to its point is still marked, and no line back
    // to the first corner follows.
    EXPECT_EQ(send(lib, inst, vectorBlock(false, {{-20000, 20000, 0}})), RUVO_OK);
    EXPECT_EQ(send(lib, inst, simpleBlock(RUVO_BIN_SUBTYPE_STRUCT_CTRLEND, 1)), RUVO_OK);
    // The four events are the version text, output 6 going up and down, and the end block.
    ASSERT_TRUE(recorder.waitFor(4));  // the picture is written before the end of the pass is reported
    // What is marked after the last pass is drawn when the device closes.
    EXPECT_EQ(send(lib, inst, vectorBlock(true, {{0, 0, 0}, {1000, 1000, 0}})), RUVO_OK);
    // No end block follows the last stroke, so closing the device is what produces the exit
    // picture.
    lib.exit(inst);
    lib.destroy(inst);
    EXPECT_TRUE(fs::exists(dir / "scanner_77_exit.png"));

    fs::path png = dir / "scanner_77_job1.png";
    ASSERT_TRUE(fs::exists(png));
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readPng(png, w, h, rgb));
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 200);
    auto at = [&](int x, int y) {
        const uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    // 1 mm = 2 pixels; (0, 0) mm is pixel (100, 100); y grows upwards.
    EXPECT_EQ(at(100, 140), 0x000000u);  // bottom side, marked
    EXPECT_EQ(at(140, 100), 0x000000u);  // right side, marked
    EXPECT_EQ(at(100, 60), 0x000000u);   // top side: the last segment is marked up to the laser-off point
    EXPECT_EQ(at(120, 90), 0xFFFFFFu);   // inside
    // The way from the origin to the first corner was a (dotted) jump.
    int jumpPixels = 0;
    // Walks the diagonal from (99, 101) to (62, 138), stopping short of the corner at (60, 140),
    // where the marked sides are black.
    for (int d = 1; d < 39; ++d) {
        uint32_t c = at(100 - d, 100 + d);
        EXPECT_NE(c, 0x000000u) << d;
        jumpPixels += c == 0xFF9090u;
    }
    // A dotted line colours two of every four pixels, about half of these 38, so 10 leaves ample
    // room for where the pattern starts.
    EXPECT_GT(jumpPixels, 10);
    // The left side was never travelled.
    EXPECT_EQ(at(60, 100), 0xFFFFFFu);
}

// The engine numbers its passes from 1 in every run (and after a new
// project), but the folder keeps what earlier runs marked: their pictures
// stay, and the numbers go on from the highest the folder holds.
TEST_F(SimDeviceTest, PicturesOfALaterRunContinueTheNumbersInTheFolder) {
    // Lists the picture names from the log, in the order they were written; a directory listing
    // would not give that order.
    auto pictures = [&] {
        std::vector<std::string> paths;
        for (const std::string &l : linesWith(readLog(dir), "\"ev\":\"png\"")) {
            // 8 is the length of the text searched for, so at is where the path itself starts; it
            // runs to the next quote.
            const size_t at = l.find("\"path\":\"") + 8;
            paths.push_back(fs::path(l.substr(at, l.find('"', at) - at)).filename().string());
        }
        return paths;
    };
    // With handshake=none this test does not count callback events but polls the log, for at most
    // 3000 * 10 ms = 30 seconds.
    auto waitForPictures = [&](size_t n) {
        for (int i = 0; i < 3000 && pictures().size() < n; ++i)  // only a hang reaches the limit
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pictures().size() >= n;
    };
    auto bytes = [](const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // One run: a pass for each job, each a different stroke; param1 is the
    // engine's job counter. The device closes once the pictures are there.
    auto run = [&](std::vector<uint32_t> jobs, int32_t offset, size_t picturesAfter) {
        SimLib lib("sim_scanner.so");
        void *inst = open(lib, "handshake=none");
        ASSERT_EQ(lib.init(inst), RUVO_OK);
        for (uint32_t job : jobs) {
            // Job and offset both shift the stroke, so files can be told apart by their bytes: job
            // 1 is drawn at x = 1000 in the first run and at -29000 in the second.
            const int32_t x = offset + int32_t(job) * 1000;
            EXPECT_EQ(send(lib, inst, vectorBlock(true, {{x, 0, 0}, {x, 20000, 0}})), RUVO_OK);
            EXPECT_EQ(send(lib, inst, vectorBlock(false, {{x + 500, 20000, 0}})), RUVO_OK);
            EXPECT_EQ(send(lib, inst, simpleBlock(RUVO_BIN_SUBTYPE_STRUCT_CTRLEND, job)), RUVO_OK);
        }
        // Has to come before the device is closed, so that the list holds just the job pictures
        // expected of this run.
        EXPECT_TRUE(waitForPictures(picturesAfter));
        lib.exit(inst);
        lib.destroy(inst);
    };

    run({1, 2}, 0, 2);
    EXPECT_EQ(pictures(), (std::vector<std::string>{"scanner_77_job1.png", "scanner_77_job2.png"}));
    const std::string first = bytes(dir / "scanner_77_job1.png"), second = bytes(dir / "scanner_77_job2.png");
    // A file that could not be read gives an empty string, which would make the later comparisons
    // meaningless.
    ASSERT_FALSE(first.empty());

    // The next run starts from 1 again; a pass whose own number is past
    // what the folder holds keeps it.
    run({1, 2, 7}, -30000, 5);
    // The folder holds 1 and 2, so job 1 becomes 3 and job 2 becomes 4, while job 7 is already
    // above 4 and keeps its number.
    EXPECT_EQ(pictures(), (std::vector<std::string>{"scanner_77_job1.png", "scanner_77_job2.png", "scanner_77_job3.png",
                                                    "scanner_77_job4.png", "scanner_77_job7.png"}));
    EXPECT_EQ(bytes(dir / "scanner_77_job1.png"), first);
    EXPECT_EQ(bytes(dir / "scanner_77_job2.png"), second);
    // Number 3 has to show the second run's stroke, not a copy of the first picture.
    EXPECT_NE(bytes(dir / "scanner_77_job3.png"), first);

    // Another device's pictures and other files in the folder do not count.
    std::ofstream(dir / "scanner_5_job40.png") << "x";
    std::ofstream(dir / "scanner_77_job99.txt") << "x";
    std::ofstream(dir / "scanner_77_jobX.png") << "x";
    run({1}, 0, 6);
    // The highest number that counts is still 7: the others have a different device id, a
    // different ending or no number at all. Job 1 therefore becomes 8.
    EXPECT_EQ(pictures().back(), "scanner_77_job8.png");
}

TEST_F(SimDeviceTest, ReportsWhatItIsToldThroughCommandsAndTheControlFile) {
    SimLib lib("sim_process.so");
    void *inst = open(lib, "result=17");
    ASSERT_EQ(lib.init(inst), RUVO_OK);
    // The configured result is reported on opening, as numeric output 5.
    ASSERT_TRUE(recorder.waitFor(1));
    // Commands in one string are carried out from left to right: halt=1 gives the block with
    // param1 0, and halt=0 the one with param1 1.
    lib.setConfig(inst, "sim_command", "halt=1;halt=0");
    ASSERT_TRUE(recorder.waitFor(3));
    {
        // The inner scope closes the stream, so the line is in the file before the test starts to
        // wait for its effect.
        std::ofstream ctl(dir / "sim_process.ctl");
        ctl << "raw=3,7,99,0,0,4\n";
    }
    ASSERT_TRUE(recorder.waitFor(4));
    // The 99 is the third value of the raw line and comes back as the subtype.
    EXPECT_EQ(recorder.snapshot(), (std::vector<std::string>{"n5=17", "bin:29:0", "bin:29:1", "bin:99:0"}));
    char value[200];
    EXPECT_EQ(lib.getConfigValue(inst, "result", value, sizeof value), RUVO_OK);
    EXPECT_STREQ(value, "17");
    uint32_t length = 0;
    const char *saved = static_cast<const char *>(lib.getSave(inst, &length));
    // The text is built with the returned length and does not rely on a terminating zero. It holds
    // the configured result but not the halt commands, which are not settings to keep.
    EXPECT_EQ(std::string(saved, length), "result=17");
    lib.destroy(inst);
}

TEST_F(SimDeviceTest, RefusesToCreateAnInstanceWhenToldSoButStillAnswersTheQuery) {
    SimLib lib("sim_zshifter.so");
    // The variable's name carries the device kind. It is set after the library is loaded and still
    // takes effect, so the plug-in looks at it when an instance is created.
    setenv("SKRV_SIM_CONFIG_ZSHIFTER", "createfail=1", 1);
    EXPECT_EQ(lib.create(0), nullptr);
    void *query = lib.create(RUVO_CREATE_QUERY);
    EXPECT_NE(query, nullptr);
    lib.destroy(query);
    unsetenv("SKRV_SIM_CONFIG_ZSHIFTER");
    // The same loaded library creates an instance again once the variable is gone, so the refusal
    // leaves nothing behind.
    void *inst = lib.create(0);
    EXPECT_NE(inst, nullptr);
    lib.destroy(inst);
}

TEST_F(SimDeviceTest, MotionControllerReportsItsAxesAndRotaryAxes) {
    SimLib lib("sim_motion.so");
    ASSERT_NE(lib.lib, nullptr) << ruvo_dlib_last_error();
    // The motion part is found through the struct's layout; its two masks are single bytes, so
    // they are compared without copying.
    const size_t motion = offsetof(ruvoDeviceInfo, motion);
    std::vector<uint8_t> record(RUVO_DEVICE_INFO_SIZE, 0xCC);
    void *inst = open(lib);
    ASSERT_EQ(lib.info(inst, record.data()), RUVO_OK);
    EXPECT_EQ(record[motion + RUVO_MOTION_INFO_AXIS_MASK], 0x0F);  // A-D, none rotary
    EXPECT_EQ(record[motion + RUVO_MOTION_INFO_ROTARY_MASK], 0);
    lib.destroy(inst);
    // One bit stands for each axis: 0x5 selects the first and the third, and 0x4 makes the third,
    // which is among them, rotary.
    inst = open(lib, "axes=0x5;rotary=0x4");
    ASSERT_EQ(lib.info(inst, record.data()), RUVO_OK);
    EXPECT_EQ(record[motion + RUVO_MOTION_INFO_AXIS_MASK], 0x05);
    EXPECT_EQ(record[motion + RUVO_MOTION_INFO_ROTARY_MASK], 0x04);
    lib.destroy(inst);
}

TEST_F(SimDeviceTest, AnswersAxisPositionRequests) {
    SimLib lib("sim_motion.so");
    void *inst = open(lib, "axis=1,-12.34;handshake=none");
    ASSERT_EQ(lib.init(inst), RUVO_OK);
    // The position report sent on opening has to be counted too, or the wait for 3 below would be
    // met before the answer arrives.
    ASSERT_TRUE(recorder.waitFor(2));  // version, axis report
    EXPECT_EQ(send(lib, inst, simpleBlock(RUVO_BIN_SUBTYPE_STRUCT_AXISPOS, 1)), RUVO_OK);
    ASSERT_TRUE(recorder.waitFor(3));
    {
        // lastBlock is written by the callback, so it is read under the lock; the inner scope
        // gives the lock back before the instance is destroyed.
        std::lock_guard<std::mutex> lock(recorder.mtx);
        ASSERT_GE(recorder.lastBlock.size(), size_t(RUVO_BIN_HEAD_SIZE));
        // The position is a signed big-endian number in hundredths, so the configured -12.34
        // arrives as -1234.
        EXPECT_EQ(int32_t(ruvo_util_get_be32(&recorder.lastBlock[20])), -1234);
    }
    lib.destroy(inst);
}

}  // namespace

// A plain host: no wxWidgets of its own, the engine loaded with dlopen from
// the build's lib folder, exactly as a C program would use it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cHostSupport.h"
#include "skrivane.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

using chost::readFile;

chost::engineLib lib;
fs::path home;

struct event {
    int code, a, b;
};
std::mutex eventLock;
std::vector<event> events;

void onResult(int code, int a, int b, int, int, double, void *, void *) {
    // The new project's elements (28), its reset (19) and project loads (20)
    // are not watched here.
    if (code == 28 || code == 19 || code == 20) return;
    std::lock_guard<std::mutex> lock(eventLock);
    events.push_back({code, a, b});
}

std::vector<event> takeEvents() {
    std::lock_guard<std::mutex> lock(eventLock);
    std::vector<event> out;
    out.swap(events);
    return out;
}

class CHostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The engine writes into the user configuration directory: a fresh
        // home keeps it away from the real one.
        home = fs::path(skrvtest::outDir("c_host")) / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        std::string why;
        ASSERT_TRUE(lib.load(SKRIVANE_LIBRARY, &why)) << why;
        ASSERT_TRUE(lib.init && lib.exit && lib.active && lib.exec && lib.listNames && lib.listUids);
        // Every exported function of the interface is there by its name.
        for (const char *name : {"skrv_exec_cmds_list", "skrv_get_element_name", "skrv_get_element_name_utf8",
                                 "skrv_set_element_name", "skrv_set_element_name_utf8", "skrv_list_element_names_utf8",
                                 "skrv_get_element_uid", "skrv_get_element_uid_utf8", "skrv_list_element_subuids"})
            EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    }
    static void TearDownTestSuite() {
        if (lib.exit) lib.exit();
        // The engine's wxWidgets stays loaded; the engine itself may go.
        if (lib.handle) dlclose(lib.handle);
    }
    void SetUp() override {
        ASSERT_NE(lib.handle, nullptr);
        takeEvents();
    }
    void TearDown() override { lib.exit(); }
};

TEST_F(CHostTest, StartsReportsAndEndsRepeatedly) {
    for (int round = 0; round < 2; ++round) {
        int count = -1;
        const int rc = lib.init(&count, "InitShowUI", 0, "InitResCallback2", &onResult, NULL);
        ASSERT_EQ(rc, 1) << "round " << round;
        EXPECT_EQ(count, 3);
        EXPECT_EQ(lib.active(), 1);
        const std::vector<event> seen = takeEvents();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].code, SKRV_EVENT_ENGINE_STARTED);
        EXPECT_EQ(seen[0].a, 1);
        EXPECT_EQ(seen[0].b, 0);  // the engine's own frame is kept hidden: no window
        EXPECT_EQ(lib.exit(), 1);
        EXPECT_EQ(lib.active(), 0);
        EXPECT_TRUE(takeEvents().empty());  // the callback is gone after exit
    }
    // A frame that is shown (bit 0x01; 0x80000: no safety warning) is the
    // engine's own window.
    int count = -1;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0x80001, "InitResCallback2", &onResult, NULL), 1);
    const std::vector<event> shown = takeEvents();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].b, 1);
    lib.exit();
    // The start opened the debug log beside the machine settings, and the
    // frame's end closed it.
    const std::string log = readFile(home / "skrvlog");
    EXPECT_NE(log.find("*****"), std::string::npos);
    EXPECT_NE(log.find("MainWin destroy"), std::string::npos);
}

TEST_F(CHostTest, UnknownKeyEndsTheCallWithItsPosition) {
    int count = 0;
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitAppName", "host", "InitNoSuchKey", 1, "InitDebugLog", 1, NULL),
              16);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lib.active(), 0);
    // The thread switch is a key only when it comes first.
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitCustomWXThread", 1, NULL), 16);
    EXPECT_EQ(count, 2);
    count = 77;
    EXPECT_EQ(lib.init(&count, "InitCustomWXThread", 1, NULL), 1);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(lib.active(), 0);  // nothing was started
}

TEST_F(CHostTest, FiftyPairsAreReadAndTheRestIgnored) {
    int count = 0;
    const int rc =
        lib.init(&count, "InitShowUI", 0, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth",
                 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "NotRead", 1, NULL);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(lib.active(), 1);
}

// The own-thread start hands back the start-up's own failure (not 1), its
// GUI thread ends, and a new start works afterwards.
TEST_F(CHostTest, FailedStartUpReturnsItsCodeAndAllowsANewStart) {
    int count = 0;
    const std::string missing = (home / "no-such-project.skrvp").string();
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitCustomOperation", 1, "InitProjFilePath", missing.c_str(),
                       "InitResCallback2", &onResult, NULL),
              RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(lib.active(), 0);
    const std::vector<event> seen = takeEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, SKRV_EVENT_ENGINE_STARTED);
    EXPECT_EQ(seen[0].a, RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(seen[0].b, 0);  // the failed start's loop ended and took its frame along
    lib.exit();
    // Custom operation 3 posts Mark but does not abort on a failed load.
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitCustomOperation", 3, "InitProjFilePath", missing.c_str(), NULL),
              1);
    EXPECT_EQ(lib.active(), 1);
}

TEST_F(CHostTest, CallbacksOfBothKindsAreRefused) {
    int count = 0;
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitResCallback2", &onResult, "InitResCallback", &onResult, NULL), 16);
    EXPECT_EQ(lib.active(), 0);
}

// A start call while the engine runs is refused with 12, from another host
// thread too: it changes nothing, announces nothing, and the running
// engine keeps its project.
TEST_F(CHostTest, SecondStartWhileRunningIsRefused) {
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, "InitResCallback2", &onResult, NULL), 1);
    ASSERT_EQ(takeEvents().size(), 1u);  // the first start's event
    unsigned uid = 0;
    ASSERT_EQ(lib.create(&uid, "PriEmpty", 0, NULL), 1);
    int rc2 = 0, count2 = -1;
    std::thread other([&] { rc2 = lib.init(&count2, "InitShowUI", 255, "InitAppName", "second", NULL); });
    other.join();
    EXPECT_EQ(rc2, RUVO_ERROR_BUSY);
    EXPECT_EQ(count2, 0);
    EXPECT_EQ(lib.active(), 1);
    EXPECT_TRUE(takeEvents().empty());
    int elements = -1;
    EXPECT_EQ(lib.exec(&count, "CmdGetElemNum", &elements, NULL), 1);
    EXPECT_EQ(elements, 1);
    // The thread switch is no start: it is still taken.
    EXPECT_EQ(lib.init(&count, "InitCustomWXThread", 0, NULL), 1);
    // After the exit a start works again.
    lib.exit();
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);
}

// Without a started engine there is no project: the count of its elements
// is not applicable (24), not an empty project.
TEST_F(CHostTest, ElementCountWithoutEngineIsNotApplicable) {
    int count = 0, elements = -1;
    EXPECT_EQ(lib.exec(&count, "CmdGetElemNum", &elements, NULL), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(elements, 0);
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);
    EXPECT_EQ(lib.exec(&count, "CmdGetElemNum", &elements, NULL), 1);
    EXPECT_EQ(elements, 0);
    lib.exit();
    EXPECT_EQ(lib.exec(&count, "CmdGetElemNum", &elements, NULL), RUVO_ERROR_NOT_APPLICABLE);
}

// A parent uid that names no element: 16 and nothing is made, for the kinds
// placed at the root as for those attached to their parent. 0 and -1 name
// the root.
TEST_F(CHostTest, CreatingUnderAMissingParentMakesNothing) {
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);
    const int missing = 987654;
    unsigned uid = 77;
    for (const char *kind : {"PriCircle", "PriRectangle", "PriEmpty", "ScannerBitmap", "AddHatch", "PostSine"}) {
        uid = 77;
        EXPECT_EQ(lib.create(&uid, kind, missing, NULL), RUVO_ERROR_INVALID_INPUT) << kind;
        EXPECT_EQ(uid, 0u) << kind;
    }
    int elements = -1;
    ASSERT_EQ(lib.exec(&count, "CmdGetElemNum", &elements, NULL), 1);
    EXPECT_EQ(elements, 0);
    EXPECT_EQ(lib.create(&uid, "PriCircle", 0, "Radius", 1000, NULL), 1);
    EXPECT_EQ(lib.create(&uid, "PriCircle", -1, "Radius", 1000, NULL), 1);
    ASSERT_EQ(lib.exec(&count, "CmdGetElemNum", &elements, NULL), 1);
    EXPECT_EQ(elements, 2);
}

// Every key a geometric, machine-control or attached kind takes at creation
// reads back what was given:
// numbers into an int, line modes as their text, the flags as the word
// their texts set. The n-th "X", "Y" or "Z" of one call is point n.
TEST_F(CHostTest, EveryCreateKeyReadsBack) {
    typedef int (*getFn)(int, int *, ...);
    const auto get = reinterpret_cast<getFn>(dlsym(lib.handle, "skrv_get_element_value"));
    ASSERT_NE(get, nullptr);
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);

    struct expected {
        const char *key;
        long value;           // an int key's value
        const char *text;     // a text key's value, or null
    };
    struct row {
        const char *kind;
        std::function<int(unsigned *)> create;
        std::vector<expected> keys;
    };
    const std::vector<row> rows = {
        {"PriLine",
         [](unsigned *u) {
             return lib.create(u, "PriLine", 0, "LineMode", "dashed", "LineLength", 1500, "X", 1, "Y", 2, "Z", 3, "X",
                               4, "Y", -5, "Z", 6, NULL);
         },
         {{"LineMode", 0, "dashed"}, {"LineLength", 1500, nullptr}, {"X", 1, nullptr}, {"Y", 2, nullptr},
          {"Z", 3, nullptr}, {"X", 4, nullptr}, {"Y", -5, nullptr}, {"Z", 6, nullptr}}},
        {"PriRectangle",
         [](unsigned *u) {
             return lib.create(u, "PriRectangle", 0, "LineMode", "lines", "LineLength", 800, "X", -1000, "Y", -2000,
                               "X", 3000, "Y", 4000, "Z", 5, NULL);
         },
         {{"LineMode", 0, "lines"}, {"LineLength", 800, nullptr}, {"X", -1000, nullptr}, {"Y", -2000, nullptr},
          {"Z", 5, nullptr}, {"X", 3000, nullptr}, {"Y", 4000, nullptr}, {"Z", 0, nullptr}}},
        {"PriTriangle",
         [](unsigned *u) {
             return lib.create(u, "PriTriangle", 0, "LineMode", "cust", "X", 0, "Y", 0, "X", 4000, "Y", 0, "X", 2000,
                               "Y", 3000, "LineLength", 900, NULL);
         },
         {{"LineMode", 0, "cust"}, {"LineLength", 900, nullptr}, {"X", 0, nullptr}, {"X", 4000, nullptr},
          {"X", 2000, nullptr}, {"Y", 0, nullptr}, {"Y", 0, nullptr}, {"Y", 3000, nullptr}}},
        {"PriPolygon",
         [](unsigned *u) {
             return lib.create(u, "PriPolygon", 0, "LineMode", "dotted", "LineLength", 700, "Open", 1, "X", 1000, "Y",
                               2000, "X", 3000, "Y", -4000, "Z", 10, NULL);
         },
         {{"LineMode", 0, "dotted"}, {"LineLength", 700, nullptr}, {"Open", 1, nullptr}, {"X", 1000, nullptr},
          {"X", 3000, nullptr}, {"Y", 2000, nullptr}, {"Y", -4000, nullptr}, {"Z", 10, nullptr}}},
        {"PriBezier",
         [](unsigned *u) {
             return lib.create(u, "PriBezier", 0, "LineMode", "dashed", "LineLength", 600, "Resolution", 50, "Open", 1,
                               "X", 0, "Y", 0, "X", 2000, "Y", 3000, "X", 4000, "Y", 0, NULL);
         },
         {{"LineMode", 0, "dashed"}, {"LineLength", 600, nullptr}, {"Resolution", 50, nullptr}, {"Open", 1, nullptr},
          {"X", 0, nullptr}, {"X", 2000, nullptr}, {"X", 4000, nullptr}, {"Y", 0, nullptr}}},
        {"PriCircle",
         [](unsigned *u) {
             return lib.create(u, "PriCircle", 0, "LineMode", "dashedarcs", "Flags", "ccw", "Flags", "flatright",
                               "LineLength", 1200, "X", 100, "Y", 200, "Z", 300, "Radius", 7500, "StartAngle", 90000,
                               "EndAngle", 180000, "Resolution", 64, "DepthGrow", 5, NULL);
         },
         {{"LineMode", 0, "dashedarcs"}, {"Flags", 0x5, nullptr}, {"LineLength", 1200, nullptr}, {"X", 100, nullptr},
          {"Y", 200, nullptr}, {"Z", 300, nullptr}, {"Radius", 7500, nullptr}, {"StartAngle", 90000, nullptr},
          {"EndAngle", 180000, nullptr}, {"Resolution", 64, nullptr}, {"DepthGrow", 5, nullptr}}},
        {"PriSpiral",
         [](unsigned *u) {
             return lib.create(u, "PriSpiral", 0, "LineMode", "cust", "Flags", "inToOut", "LineLength", 1100, "X", -10,
                               "Y", 20, "Z", 30, "RadiusInner", 1000, "Radius", 9000, "StartAngle", 45000, "Slope",
                               300, "Resolution", 50, "DepthGrow", 2, "Smoothing", 1, NULL);
         },
         {{"LineMode", 0, "cust"}, {"Flags", 0x2, nullptr}, {"LineLength", 1100, nullptr}, {"X", -10, nullptr},
          {"Y", 20, nullptr}, {"Z", 30, nullptr}, {"RadiusInner", 1000, nullptr}, {"Radius", 9000, nullptr},
          {"StartAngle", 45000, nullptr}, {"Slope", 300, nullptr}, {"Resolution", 50, nullptr},
          {"DepthGrow", 2, nullptr}, {"Smoothing", 1, nullptr}}},
        {"PriDot",
         [](unsigned *u) { return lib.create(u, "PriDot", 0, "LineMode", "cust", "X", 7, "Y", -8, "Z", 9, NULL); },
         {{"LineMode", 0, "cust"}, {"X", 7, nullptr}, {"Y", -8, nullptr}, {"Z", 9, nullptr}}},
        {"PriDelay", [](unsigned *u) { return lib.create(u, "PriDelay", 0, "Delay", 250, "HeadNum", 2, NULL); },
         {{"Delay", 250, nullptr}, {"HeadNum", 2, nullptr}}},
        {"PriExtTrig", [](unsigned *u) { return lib.create(u, "PriExtTrig", 0, "CardNum", 1, "Distance", 5000, NULL); },
         {{"CardNum", 1, nullptr}, {"Distance", 5000, nullptr}}},
        {"PriLaserOut",
         [](unsigned *u) {
             return lib.create(u, "PriLaserOut", 0, "LP8_1", 0x5A, "Ana10_1", 512, "Digi32_1", 0x12345678,
                               "PulseDuration", 100, "CardNum", 1, "Flags", "pulse", "Serial1", "hello", NULL);
         },
         {{"LP8_1", 0x5A, nullptr}, {"Ana10_1", 512, nullptr}, {"Digi32_1", 0x12345678, nullptr},
          {"PulseDuration", 100, nullptr}, {"CardNum", 1, nullptr}, {"Flags", 0x1, nullptr}, {"Serial1", 0, "hello"}}},
        {"PriMotion",
         [](unsigned *u) {
             return lib.create(u, "PriMotion", 0, "MoveX", 1000, "SpeedX", 2000, "Delay", 30, "MoveU", -400, "Flags",
                               "XEnable", "UseOUT3", 0, NULL);
         },
         {{"MoveX", 1000, nullptr}, {"SpeedX", 2000, nullptr}, {"Delay", 30, nullptr}, {"MoveU", -400, nullptr},
          {"Flags", 0x8, nullptr}, {"UseOUT3", 1, nullptr}, {"UseOUT2", 0, nullptr}}},
        {"PriZShifter",
         [](unsigned *u) {
             return lib.create(u, "PriZShifter", 0, "MoveX", 1500, "SpeedX", 60000, "Delay", 10, "HeadNum", 1,
                               "Flags", "XRel", NULL);
         },
         {{"MoveX", 1500, nullptr}, {"SpeedX", 60000, nullptr}, {"Delay", 10, nullptr}, {"HeadNum", 1, nullptr},
          {"Flags", 0x1, nullptr}}},
        {"PriText",
         [](unsigned *u) {
             return lib.create(u, "PriText", 0, "Text", "Lot 7", "Height", 5000000, "Spacing", 100, "Kerning", 5,
                               "Align", "centre", "Orient", "t to b", "LineMode", "dashed", "FontStyle", "timesBold",
                               "FontName", "Sans", "FontFamily", "swiss", "X", -2000, "Y", 3000, "LineLength", 700,
                               NULL);
         },
         {{"Text", 0, "Lot 7"}, {"Height", 5000000, nullptr}, {"Spacing", 100, nullptr}, {"Kerning", 5, nullptr},
          {"Align", 0, "centre"}, {"Orient", 0, "t to b"}, {"LineMode", 0, "dashed"}, {"FontStyle", 0, "timesBold"},
          {"FontName", 0, "Sans"}, {"FontFamily", 0, "swiss"}, {"X", -2000, nullptr}, {"Y", 3000, nullptr},
          {"LineLength", 700, nullptr}}},
        {"PriBarcode",
         [](unsigned *u) {
             return lib.create(u, "PriBarcode", 0, "Symbology", 58, "Text", "ABC123", "X", 1000, "Y", 2000, "X",
                               11000, "Y", 12000, "Z", 5, "Size", 3, "ErrorCorr", 2, "TokenSize", 50000, "Segments", 4,
                               "Flags", "invert", NULL);
         },
         {{"Symbology", 58, nullptr}, {"Text", 0, "ABC123"}, {"X", 1000, nullptr}, {"Y", 2000, nullptr},
          {"X", 11000, nullptr}, {"Y", 12000, nullptr}, {"Z", 5, nullptr}, {"Size", 3, nullptr},
          {"ErrorCorr", 2, nullptr}, {"TokenSize", 50000, nullptr}, {"Segments", 4, nullptr}, {"Flags", 0x10, nullptr}}},
        {"PriLaserIn",
         [](unsigned *u) {
             return lib.create(u, "PriLaserIn", 0, "EnableFlags", 0x6000, "Digi8_1", 0x21, "Digi16_2", 0x1234,
                               "Digi32_1_Mask", 0x0F0F0F0F, "Flags", 3, "CardNum", 1, "Serial1", "in", "Text", "wait",
                               NULL);
         },
         {{"EnableFlags", 0x6000, nullptr}, {"Digi8_1", 0x21, nullptr}, {"Digi16_2", 0x1234, nullptr},
          {"Digi32_1_Mask", 0x0F0F0F0F, nullptr}, {"Flags", 3, nullptr}, {"CardNum", 1, nullptr},
          {"Serial1", 0, "in"}, {"Text", 0, "wait"}}},
        // The attached kinds, each under a circle of its own.
        {"PostCurve",
         [](unsigned *u) {
             unsigned parent = 0;
             if (lib.create(&parent, "PriCircle", 0, "Radius", 5000, NULL) != 1) return 0;
             return lib.create(u, "PostCurve", int(parent), "Axis", "X", "Flags", "keepOrient", "AngleOffset", 15000,
                               "Radius", 40000, NULL);
         },
         {{"Axis", 0, "X"}, {"Flags", 0x2, nullptr}, {"AngleOffset", 15000, nullptr}, {"Radius", 40000, nullptr}}},
        {"PostSine",
         [](unsigned *u) {
             unsigned parent = 0;
             if (lib.create(&parent, "PriCircle", 0, "Radius", 5000, NULL) != 1) return 0;
             return lib.create(u, "PostSine", int(parent), "Direction", "x to z", "Offset", 12, "Wavelength", 3000,
                               "Amplitude", 500, NULL);
         },
         {{"Direction", 0, "x to z"}, {"Offset", 12, nullptr}, {"Wavelength", 3000, nullptr},
          {"Amplitude", 500, nullptr}}},
        {"InSerial",
         [](unsigned *u) {
             unsigned parent = 0;
             if (lib.create(&parent, "PriCircle", 0, "Radius", 5000, NULL) != 1) return 0;
             return lib.create(u, "InSerial", int(parent), "Startvalue", 100, "Incvalue", 2, "Beatcount", 3,
                               "Beatoffset", 1, "Resetvalue", 999, "Resettime", 3600, "Timeoffset", 60, "Mindigits",
                               5, "Numbase", 16, "Flags", "resetAtValue", "Text", "SN-", NULL);
         },
         {{"Startvalue", 100, nullptr}, {"Incvalue", 2, nullptr}, {"Beatcount", 3, nullptr},
          {"Beatoffset", 1, nullptr}, {"Resetvalue", 999, nullptr}, {"Resettime", 3600, nullptr},
          {"Timeoffset", 60, nullptr}, {"Mindigits", 5, nullptr}, {"Numbase", 16, nullptr},
          {"Flags", 0x2, nullptr}, {"Text", 0, "SN-"}}},
    };
    for (const row &r : rows) {
        unsigned uid = 0;
        ASSERT_EQ(r.create(&uid), 1) << r.kind;
        // All keys of the row in one call, so that repeated coordinate keys
        // address their points; at most 13 pairs, the rest of the slots end
        // the list.
        ASSERT_LE(r.keys.size(), 13u);
        std::vector<int> ints(13, -12345);
        std::vector<std::array<char, 128>> texts(13);
        const char *k[14] = {};
        void *out[13] = {};
        for (size_t i = 0; i < r.keys.size(); ++i) {
            k[i] = r.keys[i].key;
            out[i] = r.keys[i].text ? static_cast<void *>(texts[i].data()) : static_cast<void *>(&ints[i]);
        }
        int n = 5;
        ASSERT_EQ(get(int(uid), &n, k[0], out[0], k[1], out[1], k[2], out[2], k[3], out[3], k[4], out[4], k[5], out[5],
                      k[6], out[6], k[7], out[7], k[8], out[8], k[9], out[9], k[10], out[10], k[11], out[11], k[12],
                      out[12], k[13]),
                  1)
            << r.kind;
        EXPECT_EQ(n, 0) << r.kind;
        for (size_t i = 0; i < r.keys.size(); ++i) {
            if (r.keys[i].text)
                EXPECT_STREQ(texts[i].data(), r.keys[i].text) << r.kind << " " << r.keys[i].key;
            else
                EXPECT_EQ(ints[i], r.keys[i].value) << r.kind << " " << r.keys[i].key << " #" << i;
        }
    }
    // A scanner bitmap's own keys, signed values signed.
    unsigned bitmap = 0;
    ASSERT_EQ(lib.create(&bitmap, "ScannerBitmap", 0, "Brightness", -20, "Contrast", 30, "Gamma", -7, "R", 200, "G",
                         100, "B", 50, NULL),
              1);
    int v[6] = {};
    ASSERT_EQ(get(int(bitmap), &count, "Brightness", &v[0], "Contrast", &v[1], "Gamma", &v[2], "R", &v[3], "G", &v[4],
                  "B", &v[5], NULL),
              1);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{-20, 30, -7, 200, 100, 50}));
    // Its position reads back in micrometres, without a picture and with
    // one, and the path of the picture it loaded.
    int at[3] = {};
    char path[4096] = "unchanged";
    ASSERT_EQ(lib.create(&bitmap, "ScannerBitmap", 0, "X", 1500, "Y", -2500, "Z", 40, NULL), 1);
    ASSERT_EQ(get(int(bitmap), &count, "X", &at[0], "Y", &at[1], "Z", &at[2], "ImgPath", path, NULL), 1);
    EXPECT_EQ(std::vector<int>(at, at + 3), (std::vector<int>{1500, -2500, 40}));
    EXPECT_STREQ(path, "");
    const std::string picture = (home.parent_path() / "two by two.ppm").string();
    {
        std::ofstream ppm(picture, std::ios::binary);
        ppm << "P6\n2 2\n255\n";
        ppm.write("\xff\0\0\0\xff\0\0\0\xff\x80\x80\x80", 12);
    }
    ASSERT_EQ(lib.create(&bitmap, "ScannerBitmap", 0, "ImgPath", picture.c_str(), "X", 10000, "Y", -5000, "Z", 250,
                         NULL),
              1);
    ASSERT_EQ(get(int(bitmap), &count, "X", &at[0], "Y", &at[1], "Z", &at[2], "ImgPath", path, NULL), 1);
    EXPECT_EQ(std::vector<int>(at, at + 3), (std::vector<int>{10000, -5000, 250}));
    EXPECT_EQ(std::string(path), picture);
    typedef int (*modifyFn)(int, unsigned *, ...);
    const auto modify = reinterpret_cast<modifyFn>(dlsym(lib.handle, "skrv_modify_element"));
    ASSERT_NE(modify, nullptr);
    unsigned changed = 0;
    ASSERT_EQ(modify(int(bitmap), &changed, "Y", 7000, NULL), 1);
    ASSERT_EQ(get(int(bitmap), &count, "X", &at[0], "Y", &at[1], NULL), 1);
    EXPECT_EQ(at[0], 10000);
    EXPECT_EQ(at[1], 7000);
    EXPECT_EQ(get(int(bitmap), &count, "ImgPath", nullptr, NULL), RUVO_ERROR_INVALID_INPUT);
    // A point the element does not have is an unknown key.
    unsigned dot = 0;
    ASSERT_EQ(lib.create(&dot, "PriLine", 0, "X", 1, NULL), 1);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(get(int(dot), &count, "X", &a, "X", &b, "X", &c, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(a, 1);
}

// Named commands from a plain host thread into the engine's own GUI thread,
// on the empty project a start leaves.
TEST_F(CHostTest, NamedCommandsFromAHostThread) {
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);
    std::thread host([] {
        int count = -1, x = 0, version = 0;
        EXPECT_EQ(lib.exec(&count, NULL), 1);
        EXPECT_EQ(count, 0);
        // The whole project is selectable; an empty one has no position.
        EXPECT_EQ(lib.exec(&count, "CmdSelEnt", -1, "CmdGetPosX", &x, NULL), RUVO_ERROR_NOT_APPLICABLE);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(lib.exec(&count, "CmdSelEnt", 424242, "CmdGetPosX", &x, NULL), RUVO_ERROR_INVALID_INPUT);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(lib.exec(&count, "CmdGetAPIVers", &version, "CmdSelPrj", 0, "CmdSetPosX", 1000, NULL), 1);
        EXPECT_EQ(version, 800022);
        // View and editing-area commands from a host thread run in the GUI thread.
        int area = 0;
        EXPECT_EQ(lib.exec(&count, "CmdSelHead", 1, "CmdZoomIn", 0, "CmdSetEAX", 5, "CmdGetEAX", &area, NULL), 1);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(area, 5);
        char name[8];
        int uid = 0;
        EXPECT_EQ(lib.listNames(0, name, sizeof name), RUVO_ERROR_NO_RESOURCES);
        EXPECT_EQ(lib.listUids(0, &uid), RUVO_ERROR_NO_RESOURCES);
    });
    host.join();
}

TEST_F(CHostTest, ExitWithoutStartIsHarmless) {
    EXPECT_EQ(lib.exit(), 1);
    EXPECT_EQ(lib.exit(), 1);
    EXPECT_EQ(lib.active(), 0);
}

// Files of other programs imported silently by a plain host: a board whose
// first comment holds words other formats look for, its image turned a
// quarter and moved; a plotter file of a drawing program with its device
// control; a drawing whose texts are left out, which the log tells.
TEST_F(CHostTest, SilentImportsOfBoardPlotterAndDrawingFiles) {
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);
    const fs::path dir = home / "imports";
    fs::create_directories(dir);
    auto write = [&](const char *name, const std::string &text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // The size of the imported element, in mm.
    auto importedSize = [&](const std::string &path, double *w, double *h) {
        int n = 0;
        EXPECT_EQ(lib.exec(&count, "CmdClrElems", 0, "CmdImportSilent", path.c_str(), "CmdGetElemNum", &n, NULL), 1)
            << path;
        ASSERT_GE(n, 1) << path;  // a drawing of colours comes as a group
        int uid = 0, x = 0, y = 0;
        ASSERT_EQ(lib.listUids(0, &uid), 1);
        ASSERT_EQ(lib.exec(&count, "CmdSelEnt", uid, "CmdGetSizeX", &x, "CmdGetSizeY", &y, NULL), 1);
        *w = x / 10000.0;
        *h = y / 10000.0;
    };
    double w = 0, h = 0;
    // Track (0, 0)-(2, 0) inch and a 0.06 inch pad at (3, 1) inch; turned,
    // the track stands upright and the pad lies above it.
    importedSize(write("board.gbr", "G04 Gerber output of the CAM station, header section*\n%FSLAX23Y23*%\n%MOIN*%\n"
                                    "%LPD*%\n%IR90*%\n%OFA1.0B0*%\n%ADD10C,0.010*%\n%ADD11R,0.060X0.060*%\n"
                                    "G54D10*\nX0Y0D02*\nX2000Y0D01*\nG54D11*\nX3000Y1000D03*\nM02*\n"),
                 &w, &h);
    EXPECT_NEAR(w, 25.4 + 0.762, 1e-3);
    EXPECT_NEAR(h, 76.2 + 0.762, 1e-3);
    // Plotter units of 0.01 mm when silent: x 400..3440, y -40..3400.
    importedSize(write("plot.plt", "\x1b.(;\x1b.I81;;17:\x1b.N;19:IN;SC;PU;PU;SP1;LT;VS36;\r\n"
                                   "PA400,400;PD;PA800,400;PA800,800;PU;\r\n"
                                   "PA1000,400;PD;PA1040 400;PU;PA1200,400;PD;PA1240-40;PU;\r\n"
                                   "PA2000,2000;PD;PU2040,2000;PD;PA2080,2000;PU;\r\n"
                                   "PA3000,3000;PR;PD40,0,0,40;PU;PA;PA3400,3400;PD;PA3440,3400;PU;SP;EC;PG1;EC1;"),
                 &w, &h);
    EXPECT_NEAR(w, 30.4, 1e-3);
    EXPECT_NEAR(h, 34.4, 1e-3);
    importedSize(write("label.svg", R"(<svg width="100mm" height="50mm" viewBox="0 0 100 50">
        <rect x="10" y="10" width="40" height="20"/><text x="10" y="45">Part A-17</text>
        <g><text x="60" y="45">Rev 2</text></g></svg>)"),
                 &w, &h);
    EXPECT_NEAR(w, 40, 1e-3);
    EXPECT_NE(readFile(home / "skrvlog").find("2 texts of the file were not imported."), std::string::npos);
}

}  // namespace

namespace {

// One file of the table below: what a host's silent import makes of it.
struct importRow {
    const char *name;
    std::string text;
    int code;              // of CmdImportSilent
    int elements;          // in the project afterwards (a drawing of colours: its group and one element)
    double width, height;  // of the imported element, mm
    const char *said;      // in the log (the hidden boxes and the failure), or null: nothing
};

}  // namespace

// Files as the programs people use write them, imported by a plain host:
// board files with the constructs of common PCB programs (a macro that ends
// with an empty statement, an aperture defined twice alike, a rectangle of
// one size, stray characters behind a parameter, a file to include and an
// image rotation passed over, an invalid macro, a failing command after
// and before anything was drawn), a DXF header ended early as a DXF library
// writes it, SVG content no renderer shows and copies of shapes, and plotter
// labels. Each row: imported or not, the size of what came in, and what the
// user is told (the hidden boxes and the failure go to the log).
TEST_F(CHostTest, FilesAsTheirProgramsWriteThemImportWithWhatTheyLackSaid) {
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);
    const fs::path dir = home / "as_written";
    fs::create_directories(dir);
    const std::string gerberHead = "%FSLAX24Y24*%\n%MOIN*%\n";
    // A round flash is 50 chords from its top: its width is the diameter
    // times the sine of 12/50 of a turn, its height the diameter.
    const double chords = std::sin(2 * M_PI * 12 / 50);
    const std::string dxfLine =
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n30\n21\n10\n0\nENDSEC\n0\nEOF\n";
    const importRow rows[] = {
        {"octagon.gbr",
         gerberHead + "%AMOC8*\n5,1,8,0,0,1.08239X$1,22.5*\n*%\n%ADD14OC8,0.0600*%\nD14*\nX10000Y10000D03*\nM02*\n", 1,
         1, 1.524, 1.524, nullptr},
        {"twice.gbr",
         gerberHead +
             "%ADD030C,0.071*%\n%ADD030C,0.071*%\n%ADD074R,0.035*%\nD030*\nX0Y0D03*\nD074*\nX10000Y0D03*\nM02*\n",
         1, 1, 25.4 + 0.4445 + 0.9017 * chords, 1.8034, nullptr},
        {"stray.gbr", gerberHead + "%ADD181C,.031*X.015%\n%ADD14C,0.1X*%\nD181*\nX0Y0D03*\nD14*\nX10000Y0D03*\nM02*\n",
         1, 1, 25.4 + (1.27 + 0.3937) * chords, 2.54, nullptr},
        {"include.gbr", gerberHead + "%IFother.gbr*%\n%IR45*%\n%ADD10C,0.1*%\nD10*\nX0Y0D03*\nM02*\n", 1, 1,
         2.54 * chords, 2.54,
         "Not imported: line 3: the file to include (IF) was not read; line 4: the image rotation (IR) is no quarter "
         "turn and was not made."},
        {"knockout.gbr", gerberHead + "%ADD10C,0.1*%\nD10*\nX0Y0D03*\n%KO*%\nX10000Y0D03*\nM02*\n", 1, 1, 2.54 * chords,
         2.54, "Line 6 (\"%KO*%\"): Knockout not implemented. The board is imported up to this line only."},
        {"badmacro.gbr", gerberHead + "%AMBAD*\n9,1,2*%\n%ADD10C,0.1*%\nD10*\nX0Y0D03*\nM02*\n", 1, 1, 2.54 * chords,
         2.54, nullptr},
        {"nomacro.gbr", gerberHead + "%ADD10BAD,1*%\nD10*\nX0Y0D03*\nM02*\n", 4107, 0, 0, 0,
         "Line 3 (\"%ADD10BAD,1*%\"): Macro not defined: BAD. Nothing of the board could be imported."},
        {"early.dxf",
         "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n" + dxfLine, 1, 1,
         30, 10, nullptr},
        {"early2.dxf", "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n9\n$INSUNITS\n70\n4\n" + dxfLine, 1,
         1, 30, 10, nullptr},
        {"hidden.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="200mm" viewBox="0 0 200 200">
            <rect x="0" y="0" width="40" height="20" fill="none" stroke="black"/>
            <g style="opacity:0"><rect x="100" y="100" width="10" height="10"/><text x="100" y="100">gone</text></g>
            <rect x="150" y="0" width="10" height="10" display="none"/>
            <rect x="150" y="50" width="10" height="10" style="stroke:black;visibility:hidden"/>
            <g visibility="hidden"><rect x="0" y="150" width="10" height="10"/></g>
            <g style="display:none"><use href="#x" x="300"/><text>gone</text></g></svg>)",
         1, 2, 40, 20, nullptr},
        {"shown_again.svg",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="200mm" viewBox="0 0 200 200">
            <rect x="0" y="0" width="40" height="20" fill="none" stroke="black"/>
            <g visibility="hidden"><rect x="0" y="150" width="10" height="10"/>
            <rect x="0" y="50" width="5" height="5" visibility="visible"/></g></svg>)",
         1, 2, 40, 55, nullptr},
        {"clones.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
            width="200mm" height="200mm" viewBox="0 0 200 200">
            <rect id="r" x="0" y="0" width="40" height="20" fill="none" stroke="black"/>
            <use xlink:href="#r" x="50"/><use xlink:href="#r" x="100"/><text x="0" y="40">Part 7</text></svg>)",
         1, 2, 40, 20, "1 text and 2 copies of shapes (use) of the file were not imported."},
        {"labels.plt", "IN;SP1;PU0,0;PD1000,0,1000,500;PU;LBPD100,2000\x03;DT*;LBAB*;", 1, 1, 10, 5,
         "2 texts of the file were not imported."},
    };
    for (const importRow &row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = dir / row.name;
        std::ofstream(file, std::ios::binary) << row.text;
        const size_t logBefore = readFile(home / "skrvlog").size();
        int n = -1;
        EXPECT_EQ(lib.exec(&count, "CmdClrElems", 0, "CmdImportSilent", file.c_str(), NULL), row.code);
        ASSERT_EQ(lib.exec(&count, "CmdGetElemNum", &n, NULL), 1);
        EXPECT_EQ(n, row.elements);
        if (row.elements > 0 && n > 0) {
            int uid = 0, x = 0, y = 0;
            ASSERT_EQ(lib.listUids(0, &uid), 1);
            ASSERT_EQ(lib.exec(&count, "CmdSelEnt", uid, "CmdGetSizeX", &x, "CmdGetSizeY", &y, NULL), 1);
            EXPECT_NEAR(x / 10000.0, row.width, 2e-3);
            EXPECT_NEAR(y / 10000.0, row.height, 2e-3);
        }
        const std::string said = readFile(home / "skrvlog").substr(logBefore);
        if (row.said) {
            EXPECT_NE(said.find(row.said), std::string::npos) << said;
        } else {
            for (const char *word : {"not imported", "Not imported", "up to this line", "could not", "ends early"})
                EXPECT_EQ(said.find(word), std::string::npos) << said;
        }
    }
}

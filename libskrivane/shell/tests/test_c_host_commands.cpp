// The named commands and the processing and tool commands as a plain host
// meets them: the engine loaded with dlopen from a folder of its own (with
// the simulated devices, a scanner card under the firmware tool's card name
// and a stand-in firmware tool beside it), driven from host threads, and
// what the simulated devices took read back from their log.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cHostSupport.h"
#include "ruvo_filedlg.h"
#include "skrivane.h"
#include "skrvtest/modal.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using chost::logField;
using chost::readFile;
using chost::waitFor;

chost::engineLib lib;
fs::path engineDir;

void onResult(int, int, int, int, int, double, void *, void *) {}

// A text field of the machine settings: UTF-16BE.
void putText(std::vector<uint8_t> &image, size_t at, const std::string &text) {
    for (size_t i = 0; i < text.size(); ++i) image[at + 2 * i + 1] = uint8_t(text[i]);
}

// The engine's folder for these tests: the library itself (linked, so that
// the engine finds its folder here), the element plug-in folders and
// translations of the build, the simulated devices with the scanner card
// also under the name of a card the firmware tool serves, and a stand-in
// firmware tool that records its arguments and its input.
void makeEngineFolder(const fs::path &dir) {
    const fs::path built = fs::path(SKRIVANE_LIBRARY).parent_path();
    fs::remove_all(dir);
    fs::create_directories(dir / "dadaroruvud");
    std::error_code linked;
    fs::create_hard_link(SKRIVANE_LIBRARY, dir / "libskrivane.so", linked);
    if (linked) fs::copy_file(SKRIVANE_LIBRARY, dir / "libskrivane.so");
    for (const char *name : {"priplugins", "addplugins", "postplugins", "inputplugins", "translations", "skrv.oem"})
        if (fs::exists(built / name)) fs::create_symlink(built / name, dir / name);
    // The default settings select the simulated scanner card and laser.
    fs::copy_file(built / ".skrvdefault", dir / ".skrvdefault");
    for (const auto &entry : fs::directory_iterator(built / "dadaroruvud"))
        fs::create_symlink(entry.path(), dir / "dadaroruvud" / entry.path().filename());
    fs::create_symlink(built / "dadaroruvud" / "sim_scanner.so", dir / "dadaroruvud" / "pexo_q7430.so");
    const fs::path tool = dir / "Quenfold";
    std::ofstream(tool) << "#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")\"\n"
                           "printf '%s\\n' \"$@\" > \"$out/quenfold_args.tmp\"\n"
                           "cat > \"$out/quenfold_input.txt\"\n"
                           "mv \"$out/quenfold_args.tmp\" \"$out/quenfold_args.txt\"\n";
    fs::permissions(tool, fs::perms::owner_all);
}

class CHostCommandsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        engineDir = fs::path(skrvtest::outDir("c_host_commands")) / "engine";
        makeEngineFolder(engineDir);
        std::string why;
        ASSERT_TRUE(lib.load((engineDir / "libskrivane.so").string(), &why)) << why;
        ASSERT_TRUE(lib.init && lib.exit && lib.active && lib.exec && lib.create && lib.uiCmd && lib.finished);
    }
    static void TearDownTestSuite() {
        if (lib.exit) lib.exit();
    }

    void SetUp() override {
        ASSERT_NE(lib.handle, nullptr);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = fs::path(skrvtest::outDir("c_host_commands")) / name;
        chost::freshFolders(base, &home, &sim);
        fs::remove(engineDir / "quenfold_args.txt");
        fs::remove(engineDir / "quenfold_input.txt");
        writeMachineSettings(std::string(), 0);
    }
    void TearDown() override { lib.exit(); }

    // Machine settings without the safety warning and, when given, custom
    // program 1 with its path and execution flags.
    void writeMachineSettings(const std::string &program, int flags) {
        std::vector<uint8_t> image(20672, 0);
        int32_t machineFlags = 0x10, links = 0x1;  // no warning, no smart interface
        std::memcpy(&image[0], &machineFlags, 4);
        std::memcpy(&image[712], &links, 4);
        if (!program.empty()) {
            putText(image, 12848, program);
            putText(image, 19848, "Tool");
            std::memcpy(&image[20648], &flags, 4);
        }
        std::ofstream(home / ".skrvui", std::ios::binary)
            .write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
    }

    int start(int showUI = 0, const char *project = nullptr) {
        int count = 0;
        if (project)
            return lib.init(&count, "InitShowUI", showUI, "InitProjFilePath", project, "InitResCallback2", &onResult,
                            NULL);
        return lib.init(&count, "InitShowUI", showUI, "InitPostDefault", 1, NULL);
    }

    int cmd(const char *name, const void *value) {
        int count = 0;
        return lib.exec(&count, name, value, NULL);
    }
    int cmd(const char *name, long value) {
        int count = 0;
        return lib.exec(&count, name, value, NULL);
    }
    int getInt(const char *name) {
        int v = -12345;
        EXPECT_EQ(cmd(name, &v), 1) << name;
        return v;
    }
    unsigned rectangle(int size) {
        unsigned uid = 0;
        EXPECT_EQ(lib.create(&uid, "PriRectangle", 0, "X", -size, "Y", -size, "X", size, "Y", size, NULL), 1);
        return uid;
    }

    std::vector<std::string> logLines(const std::string &dev, const std::string &ev) const {
        return chost::simLogLines(sim, dev, ev);
    }
    std::vector<std::string> blocks(const std::string &dev, const std::string &sub) const {
        std::vector<std::string> out;
        for (const std::string &line : logLines(dev, "block"))
            if (logField(line, "sub") == sub) out.push_back(line);
        return out;
    }
    size_t openedScanners() const {
        size_t n = 0;
        for (const std::string &line : logLines("scanner", "create")) n += logField(line, "flags") == "0";
        return n;
    }

    fs::path base, home, sim;
};

// One row per command: the value, the code it answers, and what it did.
struct commandRow {
    const char *name;
    std::function<long()> value;
    int expected;
    std::function<void()> check;
};

void runRows(const std::vector<commandRow> &rows) {
    for (const commandRow &row : rows) {
        int count = 0;
        EXPECT_EQ(lib.exec(&count, row.name, row.value(), NULL), row.expected) << row.name;
        if (row.check) row.check();
    }
}

// The commands of the project, its files, the views, the host windows and
// the areas, without any device open.
TEST_F(CHostCommandsTest, ProjectFileViewAndAreaCommandsAnswerAsTheirRowsSay) {
    ruvoFileDialogSetTestHook([](const ruvoFileDialogCall &) { return wxArrayString(); });
    ASSERT_EQ(start(), 1);
    // Reports are switched only for a host that registered its callback.
    EXPECT_EQ(cmd("CmdSetCallbackLMouseDown", 1), 16);
    EXPECT_EQ(cmd("CmdSetCallbackElemParam", 1), 16);

    const unsigned a = rectangle(1000), b = rectangle(2000);
    const fs::path saved = base / "saved.skrvp", picture = base / "view.png", pens = base / "pens.skrvp";
    const fs::path payload = base / "payload.skrvv";
    const fs::path missing = base / "missing.skrvp", badPicture = base / "no" / "such" / "folder.png";
    const fs::path hpgl = base / "line.plt";
    std::ofstream(hpgl) << "IN;SP1;PU0,0;PD400,0,400,400;PU;\n";
    int uid = 0, n = 0;
    char text[500] = "";
    void *window = &n;
    const auto none = [] { return 0L; };
    const auto number = [](long v) { return [v] { return v; }; };
    const auto pointer = [](const void *p) { return [p] { return long(reinterpret_cast<intptr_t>(p)); }; };
    const std::vector<commandRow> rows = {
        {"CmdSetResCallback2", pointer(reinterpret_cast<void *>(&onResult)), 1, nullptr},
        {"CmdSetResCallback", pointer(reinterpret_cast<void *>(&onResult)), 16, nullptr},
        {"CmdSetCallbackLMouseDown", number(1), 1, nullptr},
        {"CmdSetCallbackLMouseUp", number(0), 1, nullptr},
        {"CmdSetCallbackElemParam", number(1), 1, nullptr},
        {"CmdGetAPIVers", pointer(&n), 1, [&] { EXPECT_EQ(n, 800022); }},
        // Two selected: the first member of the selection answers.
        {"CmdSelEnt", number(long(a)), 1, nullptr},
        {"CmdSetSelEnt", number(1), 1, nullptr},
        {"CmdSelEnt", number(long(b)), 1, nullptr},
        {"CmdSetSelEntInhib", number(1), 1, nullptr},
        {"CmdGetSelEnt", pointer(&uid), 1, [&] { EXPECT_EQ(unsigned(uid), a); }},
        {"CmdGetSelEnt", pointer(nullptr), 16, nullptr},
        {"CmdGetElemNum", pointer(&n), 1, [&] { EXPECT_EQ(n, 2); }},
        {"CmdHasDefaultCfg", pointer(&n), 1, [&] { EXPECT_EQ(n, 0); }},
        {"CmdHasDefaultCfg", pointer(nullptr), 16, nullptr},
        // Saves, then the name and path of the saved project.
        {"CmdSavePrj", pointer(saved.c_str()), 1, [&] { EXPECT_TRUE(fs::exists(saved)); }},
        {"CmdSavePrj", pointer(nullptr), 16, nullptr},
        {"CmdSavePenPrj", pointer(pens.c_str()), 1, [&] { EXPECT_TRUE(fs::exists(pens)); }},
        {"CmdGetPrjName", pointer(text), 1, [&] { EXPECT_STREQ(text, "pens.skrvp"); }},
        {"CmdGetPrjPath", pointer(text), 1, [&] { EXPECT_EQ(fs::path(text), pens); }},
        // Emptying: 0 is refused, 1 empties.
        {"CmdDeleteAllEnt", number(0), 16, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 2); }},
        {"CmdDeleteAllEnt", number(1), 1, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 0); }},
        {"CmdGetSelEnt", pointer(&uid), 1, [&] { EXPECT_EQ(uid, 0); }},
        // A load replaces, an import adds, a new project empties.
        {"CmdLoadPrj", pointer(nullptr), 16, nullptr},
        {"CmdLoadPrj", pointer(saved.c_str()), 1, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 2); }},
        {"CmdAppendPrj", pointer(saved.c_str()), 1, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 4); }},
        {"CmdClrElems", none, 1, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 0); }},
        {"CmdImportSilent", pointer(hpgl.c_str()), 1, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 1); }},
        {"CmdLoadPrj", pointer(missing.c_str()), 19, nullptr},
        {"CmdNewPrj", none, 1, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 0); }},
        {"CmdLoadPenPrj", pointer(pens.c_str()), 1, nullptr},
        {"CmdLoadHWPrj", pointer(saved.c_str()), 1, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 0); }},
        {"CmdLoadGeomPrj", pointer(saved.c_str()), 1, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 2); }},
        {"CmdSavePLPrj", pointer(payload.c_str()), 1, [&] { EXPECT_TRUE(fs::exists(payload)); }},
        {"CmdLoadPLPrj", pointer(payload.c_str()), 1, [&] { EXPECT_EQ(getInt("CmdGetElemNum"), 2); }},
        {"CmdLoadProcPrj", pointer(saved.c_str()), 1, nullptr},
        {"CmdLoadProcInitPrj", pointer(saved.c_str()), 1, nullptr},
        {"CmdLoadProcExitPrj", pointer(saved.c_str()), 1, nullptr},
        {"CmdLoadProcPrj", pointer(nullptr), 16, nullptr},
        {"CmdImport3D", pointer(nullptr), 16, nullptr},
        {"CmdImport3DSilent", pointer(nullptr), 16, nullptr},
        {"CmdAddImport", pointer(nullptr), 16, nullptr},
        {"CmdAddImport3D", pointer(nullptr), 16, nullptr},
        {"CmdGetEstMarkTime", pointer(&n), 1, nullptr},
        {"CmdGetEstMarkTime", pointer(nullptr), 16, nullptr},
        {"CmdGetREDOStepNum", pointer(&n), 1, nullptr},
        {"CmdHaltMark", number(0), 1, nullptr},
        // Stand-alone data: no card is open, so no card stores anything;
        // writing asks for the file, and a cancelled dialog writes nothing.
        {"CmdSendNamedMark", pointer("job"), 1, nullptr},
        {"CmdSendNamedMark", pointer(nullptr), 16, nullptr},
        {"CmdSendMark", none, 1, nullptr},
        {"CmdWriteMark", none, 3, nullptr},
        {"CmdDelPen", number(1), 1, nullptr},
        // Project and machine-settings words.
        {"CmdSetMaxParts", number(0), 16, nullptr},
        {"CmdSetMaxParts", number(5), 1, nullptr},
        {"CmdSetParts", number(7), 1, nullptr},
        {"CmdSetUIFlags", number(0x11), 1, [&] { EXPECT_EQ(getInt("CmdGetUIFlags"), 0x11); }},
        // Views and host windows.
        {"CmdRefresh", none, 1, nullptr},
        {"CmdSwitchView", number(1058), 1, nullptr},
        {"CmdSwitchView", number(1056), 1, nullptr},
        {"CmdSwitchView", number(4242), 16, nullptr},
        {"OnSize", none, 1, nullptr},
        {"SetUIEnabled", number(1), 1, nullptr},
        {"CmdLockDrawArea", number(1), 1, nullptr},
        {"CmdLockDrawArea", number(0), 1, nullptr},
        {"CmdSetViewCol", number(0x808080), 1, nullptr},
        {"CmdSetWACol", number(0xFF0000), 1, nullptr},
        {"CmdSetEACol", number(0x00FF00), 1, nullptr},
        {"CmdGetToolbar", pointer(&window), 1, nullptr},
        {"CmdGetPholdLeft", pointer(&window), 1, nullptr},
        {"CmdGetPholdRight", pointer(&window), 1, nullptr},
        {"CmdGetToolbar2", pointer(nullptr), 16, nullptr},
        {"CmdCaptureViewWidth", number(200), 1, nullptr},
        {"CmdCaptureViewHeight", number(100), 1, nullptr},
        {"CmdCaptureViewPath", pointer(picture.c_str()), 1, nullptr},
        {"CmdCaptureView", none, 1, [&] { EXPECT_GT(fs::file_size(picture), 0u); }},
        {"CmdCaptureViewPath", pointer(badPicture.c_str()), 1, nullptr},
        {"CmdCaptureView", none, 20, nullptr},
        // Element inputs: nothing takes the text in an empty project.
        {"CmdSetCharIO2", pointer("abc"), 5, nullptr},
        {"CmdSetCharIO3", pointer("abc"), 5, nullptr},
        {"CmdSetCharIO4", pointer("abc"), 5, nullptr},
        {"CmdSetCharIO5", pointer("abc"), 5, nullptr},
        {"CmdSetUniIO2", pointer("abc"), 5, nullptr},
        {"CmdSetUniIO4", pointer("abc"), 5, nullptr},
        {"CmdSetUniIO5", pointer("abc"), 5, nullptr},
        {"CmdQueueCharIO2", pointer("abc"), 5, nullptr},
        {"CmdQueueCharIO3", pointer("abc"), 5, nullptr},
        {"CmdQueueCharIO5", pointer("abc"), 5, nullptr},
        {"CmdQueueUniIO2", pointer("abc"), 5, nullptr},
        {"CmdQueueUniIO3", pointer("abc"), 5, nullptr},
        {"CmdQueueUniIO4", pointer("abc"), 5, nullptr},
        {"CmdQueueUniIO5", pointer("\xc3\xa4"), 5, nullptr},
        {"CmdSetUniIO3", pointer(nullptr), 16, nullptr},
        {"CmdQueueCharIO4", pointer(nullptr), 16, nullptr},
        // Devices: without a marking engine.
        {"CmdLaserOn", number(0), 3, nullptr},
        {"CmdLaserOff", number(0), 3, nullptr},
        {"CmdGetCardInpCaps", pointer(&n), 3, nullptr},
        {"CmdGetCardInp", number(0x2000), 3, nullptr},
        {"CmdSetCardOutp", number(0x2000), 3, nullptr},
        {"CmdSetCardOutp", number(0x3), 16, nullptr},
        {"CmdGetHeadVers", pointer(text), 3, nullptr},
        {"CmdGetHeadVers", pointer(nullptr), 16, nullptr},
        {"CmdGetHeadLaserType", pointer(&n), 1, nullptr},
        {"CmdSelAxis", pointer("2A"), 3, nullptr},
        {"CmdGetAxisPos", pointer(&n), 3, nullptr},
        {"CmdAxisMotion", pointer("2AR100"), 3, nullptr},
        {"CmdAxisMotion", pointer("2EA100"), 16, nullptr},
        {"CmdAxisRef", pointer("2A"), 3, nullptr},
        {"CmdSetAxisSpeed", pointer("3D250"), 1, nullptr},
        {"CmdSetAxisSpeed", pointer("3D"), 16, nullptr},
        // "CmdCardConfig" on a configured card shows its settings dialog (the
        // project command tests answer it); here only the refusals.
        {"CmdCardConfig", number(1), 9, nullptr},  // no card on head 1
        {"CmdCardConfig", number(9), 16, nullptr},
        {"CmdCardConfig", number(-1), 16, nullptr},
        {"CmdSetCardOutpStrLen", number(250), 16, nullptr},
        {"CmdSetPilotMode", pointer("ElemShape"), 1, nullptr},
        {"CmdSetPilotMode", pointer("Outline"), 16, nullptr},
        {"CmdSetPilotLoop", number(0), 16, nullptr},
    };
    runRows(rows);

    // Working areas of the command head, the editing area, home positions
    // and head flags: what is set comes back; heads keep their own values.
    const char *const areas[][2] = {
        {"CmdSetWAX", "CmdGetWAX"},           {"CmdSetWAY", "CmdGetWAY"},
        {"CmdSetWAZ", "CmdGetWAZ"},           {"CmdSetWAWidth", "CmdGetWAWidth"},
        {"CmdSetWAHeight", "CmdGetWAHeight"}, {"CmdSetWADepth", "CmdGetWADepth"},
        {"CmdSetEAX", "CmdGetEAX"},           {"CmdSetEAY", "CmdGetEAY"},
        {"CmdSetEAZ", "CmdGetEAZ"},           {"CmdSetEAWidth", "CmdGetEAWidth"},
        {"CmdSetEAHeight", "CmdGetEAHeight"}, {"CmdSetEADepth", "CmdGetEADepth"},
        {"CmdSetHomePosX", "CmdGetHomePosX"}, {"CmdSetHomePosY", "CmdGetHomePosY"},
        {"CmdSetHomePosZ", "CmdGetHomePosZ"}, {"CmdSetHeadFlags", "CmdGetHeadFlags"},
    };
    ASSERT_EQ(cmd("CmdSelHead", 2), 1);
    for (size_t i = 0; i < std::size(areas); ++i) {
        EXPECT_EQ(cmd(areas[i][0], long(1000 * (i + 1))), 1) << areas[i][0];
        EXPECT_EQ(getInt(areas[i][1]), int(1000 * (i + 1))) << areas[i][1];
        EXPECT_EQ(cmd(areas[i][1], nullptr), 16) << areas[i][1];
    }
    ASSERT_EQ(cmd("CmdSelHead", 0L), 1);
    EXPECT_NE(getInt("CmdGetWAX"), 1000);
    EXPECT_EQ(getInt("CmdGetEAX"), 7000);  // one editing area for the project
    EXPECT_EQ(cmd("CmdSelHead", 9), 16);
    ruvoFileDialogSetTestHook(ruvoFileDialogHook());
}

// Opening, the card's ports, versions, the laser and the axes of a project
// with the simulated card, laser and motion controller.
TEST_F(CHostCommandsTest, DeviceCommandsReachTheSimulatedDevices) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "version=V1.2;inputs=0x2000,0x5A,0,0,0,0", 1);
    ASSERT_EQ(start(0, MOTION_PROJECT), 1);
    EXPECT_EQ(cmd("CmdOpenDevs", 0L), 1);
    EXPECT_EQ(cmd("CmdOpenDevs", 0L), 1);
    EXPECT_EQ(openedScanners(), 1u);  // opened once

    // Inputs: one offered port at a time.
    const int caps = getInt("CmdGetCardInpCaps");
    EXPECT_NE(caps & 0x2000, 0);
    EXPECT_EQ(cmd("CmdGetCardInp", 0x30), 16);
    EXPECT_EQ(cmd("CmdGetCardInp", 0x6000), 16);
    ASSERT_TRUE(waitFor([&] { return cmd("CmdGetCardInp", 0x2000) == 1 && getInt("CmdGetCardInpVal") == 0x5A; }, 30s));

    // Outputs: the record carries the flag word, value and mask big-endian.
    int count = 0;
    ASSERT_EQ(lib.exec(&count, "CmdSetCardOutpVal", 0x1A5, "CmdSetCardOutpMask", 0x30F, "CmdSetCardOutp", 0x2000, NULL),
              1);
    ASSERT_EQ(lib.exec(&count, "CmdSetCardOutpVal", 0x12345678, "CmdSetCardOutp", 0x8000, NULL), 1);
    ASSERT_EQ(lib.exec(&count, "CmdSetCardOutpStrLen", 250, NULL), 16);
    ASSERT_EQ(lib.exec(&count, "CmdSetCardOutpStr", "HELLO", "CmdSetCardOutp", 0x400000, NULL), 1);
    const std::vector<std::string> outputs = blocks("scanner", "6");
    ASSERT_EQ(outputs.size(), 3u);
    const std::string first = logField(outputs[0], "data");
    EXPECT_EQ(first.substr(0, 8), "00002000");
    EXPECT_EQ(first.substr(12, 2), "a5") << first;
    EXPECT_EQ(first.substr(16, 2), "0f") << first;
    EXPECT_EQ(first.find_first_not_of('0', 18), std::string::npos) << "nothing else set: " << first;
    const std::string second = logField(outputs[1], "data");
    EXPECT_EQ(second.substr(20, 4), "5678") << second;  // the 16-bit value at 10
    EXPECT_EQ(second.substr(28, 4), "030f") << second;  // the mask at 14, set before
    const std::string third = logField(outputs[2], "data");
    EXPECT_EQ(third.substr(112, 10), "48454c4c4f") << third;  // "HELLO" at 56
    EXPECT_EQ(third.substr(514, 2), "c8") << third;           // 200 bytes in the byte at 257

    char version[1000] = "x";
    ASSERT_TRUE(waitFor([&] { return cmd("CmdGetHeadVers", version) == 1 && std::string(version) == "V1.2"; }, 30s))
        << version;

    // Laser of the command head.
    const size_t before = logLines("scanner", "block").size();
    EXPECT_EQ(cmd("CmdLaserOn", -1), 16);
    EXPECT_EQ(cmd("CmdLaserOn", 0L), 1);
    EXPECT_EQ(cmd("CmdLaserOff", 0L), 1);
    EXPECT_GT(logLines("scanner", "block").size(), before);

    // Axes: an invalid name is kept and refused by the axis commands.
    int position = 0;
    EXPECT_EQ(cmd("CmdSelAxis", "4A"), 16);
    EXPECT_EQ(cmd("CmdGetAxisPos", &position), 16);
    EXPECT_EQ(cmd("CmdSelAxis", "2B"), 1);
    // The move block: axis mask, relative mask, then four targets (µm) and
    // four speeds (µm/s), big-endian.
    auto lastMove = [&] {
        const std::vector<std::string> moves = blocks("motion", "5");
        return moves.empty() ? std::string() : logField(moves.back(), "data");
    };
    EXPECT_EQ(cmd("CmdAxisMotion", "2BR-500"), 1);
    std::string move = lastMove();
    ASSERT_GE(move.size(), 96u);
    EXPECT_EQ(move.substr(0, 4), "0202") << move;       // axis B, relative
    EXPECT_EQ(move.substr(24, 8), "fffffe0c") << move;  // back 0.5 mm
    EXPECT_EQ(move.substr(88, 8), "000186a0") << move;  // at 100 mm/s
    EXPECT_EQ(cmd("CmdSetAxisSpeed", "2B250"), 1);
    EXPECT_EQ(cmd("CmdAxisMotion", "2BA1000"), 1);
    move = lastMove();
    ASSERT_GE(move.size(), 96u);
    EXPECT_EQ(move.substr(0, 4), "0200") << move;  // absolute
    EXPECT_EQ(move.substr(24, 8), "000003e8") << move;
    EXPECT_EQ(move.substr(88, 8), "0003d090") << move;
    EXPECT_EQ(cmd("CmdAxisMotion", "2BX1"), 16);
    EXPECT_EQ(cmd("CmdAxisMotion", "2BR"), 16);
    EXPECT_EQ(cmd("CmdAxisRef", "2B"), 1);
    EXPECT_EQ(getInt("CmdGetAxisRef"), 1);
    char axisVersion[1000] = "x";
    EXPECT_EQ(cmd("CmdGetAxisVers", axisVersion), 1);
    EXPECT_EQ(cmd("CmdGetAxisPos", &position), 1);

    // Closing switches the laser off and deletes the marking engine.
    EXPECT_EQ(cmd("CmdCloseDevs", 0L), 1);
    EXPECT_EQ(lib.finished(), 255);
    EXPECT_FALSE(logLines("scanner", "exit").empty());
    EXPECT_EQ(cmd("CmdLaserOn", 0L), 3);
}

// During a silent run the commands that change the project or the devices
// answer 12 without acting; readers still answer.
TEST_F(CHostCommandsTest, BusyCommandsWaitForTheRun) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "busyms=2000", 1);
    ASSERT_EQ(start(), 1);
    rectangle(1000);
    ASSERT_EQ(lib.uiCmd(3016), 1);
    ASSERT_TRUE(waitFor([] { return lib.finished() == 0; }, 30s));
    std::thread host([&] {
        const std::vector<std::pair<const char *, long>> busy = {
            {"CmdNewPrj", 0},       {"CmdDeleteAllEnt", 1}, {"CmdClrElems", 0},    {"CmdCardConfig", 0},
            {"CmdLaserOn", 0},      {"CmdLaserOff", 0},     {"CmdSetHomePosX", 1}, {"CmdSetHeadFlags", 1},
            {"CmdLoadPrj", 0},      {"CmdImport", 0},       {"CmdSetCharIO2", 0},  {"CmdAxisMotion", 0},
            {"CmdSetAxisSpeed", 0}, {"CmdAxisRef", 0},
        };
        for (const auto &row : busy) EXPECT_EQ(cmd(row.first, row.second), 12) << row.first;
        EXPECT_EQ(getInt("CmdGetElemNum"), 1);
        EXPECT_EQ(cmd("CmdSetWAX", 5), 1);
    });
    host.join();
    EXPECT_EQ(lib.finished(), 0);
    EXPECT_EQ(cmd("CmdStopMark", 0L), 1);
    EXPECT_TRUE(waitFor([] { return lib.finished() == 1; }, 30s));
}

// A load waits for an open mark dialog; without a host application that
// keeps the events turning it is refused.
TEST_F(CHostCommandsTest, ALoadWhileTheMarkDialogIsOpenIsRefusedWithoutAHostApplication) {
    ASSERT_EQ(start(), 1);
    rectangle(1000);
    EXPECT_EQ(lib.uiCmd(3002), 1);  // Mark: the dialog waits for its start
    // A relayed command runs once the dialog's own event loop turns.
    EXPECT_EQ(cmd("CmdRefresh", 0L), 1);
    EXPECT_EQ(lib.finished(), 1);
    EXPECT_EQ(cmd("CmdLoadPrj", SQUARE_PROJECT), 12);
    EXPECT_EQ(getInt("CmdGetElemNum"), 1);  // nothing loaded
}

// Simulation, counters and the loops through their user-interface ids.
TEST_F(CHostCommandsTest, SimulationShowsItsEstimateAndTheCountersStepWithUndo) {
    skrvtest::MessageBoxRecorder boxes;
    ASSERT_EQ(start(), 1);
    rectangle(1000);
    std::thread host([&] {
        EXPECT_EQ(lib.uiCmd(3001), 1);
        bool told = false;
        for (const ruvoMessageBoxCall &call : boxes.calls())
            told = told || (call.shown && call.caption == "Information" &&
                            call.message.Find("Estimated total process time: ") != wxNOT_FOUND &&
                            call.message.EndsWith(" sec"));
        EXPECT_TRUE(told);
        const int steps = getInt("CmdGetUNDOStepNum");
        for (int id : {3006, 3007, 3008}) EXPECT_EQ(lib.uiCmd(id), 1) << id;
        EXPECT_EQ(getInt("CmdGetUNDOStepNum"), steps + 3);
    });
    host.join();
    EXPECT_EQ(lib.finished(), 255);  // the simulation opened nothing
    EXPECT_EQ(openedScanners(), 0u);
}

// "InitCustomOperation" 1 closes the main window after a mark (here its
// question about the unsaved project shows it, answered Cancel); a loop
// command overwrites that word and leaves it 0, so later marks do not.
TEST_F(CHostCommandsTest, LoopCommandsLeaveTheCustomOperationWordZero) {
    skrvtest::MessageBoxRecorder boxes;
    auto exitAsked = [&] {
        size_t n = 0;
        for (const ruvoMessageBoxCall &call : boxes.calls())
            n += call.message.Find("Save project before exiting?") != wxNOT_FOUND;
        return n;
    };
    // The start-up mark of this word finds no card to open.
    setenv("SKRV_SIM_CONFIG_SCANNER", "init=3", 1);
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, "InitPostDefault", 1, "InitCustomOperation", 1, NULL), 1);
    // The start-up mark is posted: the card must still refuse when it runs.
    ASSERT_TRUE(waitFor([&] { return !logLines("scanner", "init").empty(); }, 30s));
    unsetenv("SKRV_SIM_CONFIG_SCANNER");
    rectangle(1000);
    boxes.pushAnswer(wxCANCEL);
    EXPECT_EQ(lib.uiCmd(3003), 1);
    ASSERT_TRUE(waitFor([&] { return exitAsked() == 1; }, 30s));

    // A loop whose devices do not open: the word is 0 afterwards.
    EXPECT_EQ(lib.uiCmd(3012), 1);
    setenv("SKRV_SIM_CONFIG_SCANNER", "init=3", 1);
    EXPECT_EQ(lib.uiCmd(3024), 3);
    unsetenv("SKRV_SIM_CONFIG_SCANNER");
    boxes.pushAnswer(wxCANCEL);
    EXPECT_EQ(lib.uiCmd(3003), 1);
    ASSERT_TRUE(waitFor([] { return lib.finished() == 1; }, 30s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(exitAsked(), 1u);

    // The simple loop marks until it is stopped.
    EXPECT_EQ(lib.uiCmd(3024), 1);
    auto marked = [&] {
        size_t n = 0;
        for (const std::string &line : logLines("scanner", "block")) n += !logField(line, "points").empty();
        return n;
    };
    const size_t before = marked();
    ASSERT_TRUE(waitFor([&] { return marked() > before; }, 30s));
    EXPECT_EQ(cmd("CmdStopMark", 0L), 1);
    ASSERT_TRUE(waitFor([] { return lib.finished() == 1; }, 30s));
    EXPECT_EQ(exitAsked(), 1u);
}

// The processing and tool ids of the user-interface table from a host
// thread: what each answers and what it did.
TEST_F(CHostCommandsTest, ProcessAndToolIdsAnswerWithTheirResults) {
    skrvtest::MessageBoxRecorder boxes;
    const fs::path archive = base / "bug.zip", protocol = base / "protocol.csv";
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &call) {
        wxArrayString chosen;
        // The storage location is cancelled: nothing is written.
        if (call.title.Lower().Contains("storage")) return chosen;
        chosen.Add(wxString::FromUTF8(call.title.Lower().Contains("bugreport") ? archive.c_str() : protocol.c_str()));
        return chosen;
    });
    ASSERT_EQ(start(), 1);
    rectangle(1000);
    struct row {
        int id;
        int expected;
        std::function<void()> before, check;
    };
    const std::vector<row> rows = {
        {3011, 1, nullptr, [] { EXPECT_EQ(lib.finished(), 1); }},  // open
        {3011, 1, nullptr, [&] { EXPECT_EQ(openedScanners(), 1u); }},
        {3012, 1, nullptr, [] { EXPECT_EQ(lib.finished(), 255); }},  // close
        {3001, 1, nullptr, [] { EXPECT_EQ(lib.finished(), 255); }},  // simulate opens nothing
        {3006, 1, nullptr, nullptr},
        {3007, 1, nullptr, nullptr},
        {3008, 1, nullptr, nullptr},
        {3005, 3, nullptr, nullptr},  // the file dialog cancelled
        {3025, 3, nullptr, nullptr},
        {3026, 1, nullptr, nullptr},  // no open card stores pilot data
        {4006, 1, [&] { boxes.pushAnswer(wxYES); }, [&] { EXPECT_GT(fs::file_size(archive), 0u); }},
        // No projector window: nothing to adjust, and the user is told why.
        {4007, 3, nullptr, [&] { EXPECT_NE(boxes.calls().back().message.Find("projector"), wxNOT_FOUND); }},
        {4008, 1, nullptr, [&] { EXPECT_TRUE(fs::exists(protocol)); }},
        // No card the firmware tool serves.
        {4009, 3, nullptr, [&] { EXPECT_NE(boxes.calls().back().message.Find("firmware tool"), wxNOT_FOUND); }},
        // Teach Fiducial without a running camera is posted as its menu item
        // is; the user is told why nothing opens.
        {2303, 1, nullptr,
         [&] {
             EXPECT_TRUE(waitFor(
                 [&] {
                     const auto calls = boxes.calls();
                     return !calls.empty() && calls.back().message.Find("camera is not running") != wxNOT_FOUND;
                 },
                 30s));
         }},
        {4011, 1, nullptr, nullptr},  // no custom program configured
    };
    std::thread host([&] {
        for (const row &r : rows) {
            if (r.before) r.before();
            EXPECT_EQ(lib.uiCmd(r.id), r.expected) << r.id;
            if (r.check) r.check();
        }
    });
    host.join();
    ruvoFileDialogSetTestHook(ruvoFileDialogHook());
    EXPECT_FALSE(fs::exists(engineDir / "quenfold_args.txt"));
}

// The firmware tool lets go of the card and gets the card's kind and
// interface as arguments, a password only on its input.
TEST_F(CHostCommandsTest, FirmwareToolGetsTheCardAndThePasswordOnlyOnItsInput) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "ruvo_communication_interface=COM3", 1);
    ASSERT_EQ(start(0, MOTION_PROJECT), 1);
    ASSERT_EQ(cmd("CmdOpenDevs", 0L), 1);
    EXPECT_EQ(lib.uiCmd(4009), 1);
    EXPECT_EQ(lib.finished(), 255);  // the devices were closed for the tool
    ASSERT_TRUE(waitFor([] { return fs::exists(engineDir / "quenfold_args.txt"); }, 30s));
    EXPECT_EQ(readFile(engineDir / "quenfold_args.txt"), "-m\n2\n-i\nCOM3\n");
    EXPECT_EQ(readFile(engineDir / "quenfold_input.txt"), "");

    fs::remove(engineDir / "quenfold_args.txt");
    setenv("SKRV_SIM_CONFIG_SCANNER", "ruvo_communication_interface=COM3;ruvo_ethernet_password=s3cret", 1);
    ASSERT_EQ(cmd("CmdOpenDevs", 0L), 1);
    EXPECT_EQ(lib.uiCmd(4009), 1);
    ASSERT_TRUE(waitFor([] { return fs::exists(engineDir / "quenfold_args.txt"); }, 30s));
    EXPECT_EQ(readFile(engineDir / "quenfold_args.txt"), "-m\n2\n-i\nCOM3\n");
    EXPECT_EQ(readFile(engineDir / "quenfold_input.txt"), "s3cret\n");
    EXPECT_EQ(readFile(home / "skrvlog").find("s3cret"), std::string::npos);
}

// A firmware tool that is not installed: the host learns it, the user is
// told, and the devices stay open.
TEST_F(CHostCommandsTest, FirmwareToolThatIsNotInstalledSaysSoAndKeepsTheDevices) {
    skrvtest::MessageBoxRecorder boxes;
    setenv("SKRV_SIM_CONFIG_SCANNER", "ruvo_communication_interface=COM3", 1);
    ASSERT_EQ(start(0, MOTION_PROJECT), 1);
    ASSERT_EQ(cmd("CmdOpenDevs", 0L), 1);
    const fs::path tool = engineDir / "Quenfold", away = engineDir / "Quenfold.away";
    fs::rename(tool, away);
    const int answer = lib.uiCmd(4009);
    fs::rename(away, tool);
    EXPECT_EQ(answer, 19);
    EXPECT_NE(lib.finished(), 255);  // the devices were not closed
    ASSERT_FALSE(boxes.calls().empty());
    EXPECT_NE(boxes.calls().back().message.Find("not installed"), wxNOT_FOUND) << boxes.calls().back().message;
    EXPECT_FALSE(fs::exists(engineDir / "quenfold_args.txt"));
    unsetenv("SKRV_SIM_CONFIG_SCANNER");
}

// A custom program runs in its own folder; the engine's stays.
TEST_F(CHostCommandsTest, CustomProgramRunsInItsFolderAndTheEngineKeepsItsOwn) {
    const fs::path folder = base / "tools";
    fs::create_directories(folder);
    const fs::path program = folder / "where.sh";
    std::ofstream(program) << "#!/bin/sh\npwd > where.txt\n";
    fs::permissions(program, fs::perms::owner_all);
    writeMachineSettings(program.string(), 1);  // waited for
    skrvtest::MessageBoxRecorder boxes;
    ASSERT_EQ(start(0x10), 1);  // with the menu bar that holds the program
    const fs::path before = fs::current_path();
    EXPECT_EQ(lib.uiCmd(4011), 1);
    EXPECT_EQ(fs::current_path(), before);
    std::string where = readFile(folder / "where.txt");
    while (!where.empty() && where.back() == '\n') where.pop_back();
    EXPECT_EQ(fs::path(where), folder);
    EXPECT_EQ(lib.uiCmd(4012), 1);  // no second program: nothing happens
}

// An engine started without a menu bar after one that had it: the start-up
// video command (the default settings ask for manual video) must not read
// the first engine's menu items, which went with its window.
TEST_F(CHostCommandsTest, AStartWithoutAMenuBarAfterOneWithItRunsItsVideoCommand) {
    ASSERT_EQ(start(0x10), 1);
    lib.exit();
    ASSERT_EQ(start(0), 1);
    // Commands behind the start-up ones in the engine's queue are answered.
    EXPECT_EQ(lib.uiCmd(5001), 1);
    EXPECT_EQ(getInt("CmdGetElemNum"), 0);
    EXPECT_EQ(lib.active(), 1);
}

// The user file of a machine with user management on: one account, its
// password in the clear as an older file holds it (the engine hashes it).
void writeUserFileWithOneAccount(const fs::path &home, const std::string &login, const std::string &password,
                                 uint32_t rights) {
    std::vector<uint8_t> record(520, 0);
    putText(record, 0, login);
    putText(record, 50, password);
    auto be32 = [](std::vector<uint8_t> &out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    be32(record, 500, rights);
    std::vector<uint8_t> file(28, 0);
    std::memcpy(&file[0], "FORM", 4);
    std::memcpy(&file[8], "APRT", 4);
    std::memcpy(&file[12], "USDA", 4);
    be32(file, 16, 8 + 520);
    be32(file, 20, 1);  // version
    be32(file, 24, 1);  // one account
    file.insert(file.end(), record.begin(), record.end());
    be32(file, 4, uint32_t(file.size() - 8));
    std::ofstream(home / "skrvhome.rtdat", std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
}

// With user management on and nobody logged in at the machine, a host acts
// with its own authority: its named commands and its key/value element and
// pen operations check no user rights, so an unattended host still loads,
// saves, edits, opens the pen dialog and drives the laser. Its
// user-interface ids run as the menu commands they name and are refused with
// 8 as the greyed menu items are, and nothing they would do happens.
TEST_F(CHostCommandsTest, WithNobodyLoggedInAHostActsWithItsOwnAuthority) {
    writeUserFileWithOneAccount(home, "admin", "machine pw", 0xAAAA8);
    skrvtest::MessageBoxRecorder boxes;
    skrvtest::ModalCanceller dialogs;
    wxEvtHandler::AddFilter(&dialogs);
    int fileDialogs = 0;
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &) {
        ++fileDialogs;
        return wxArrayString();
    });
    typedef int (*modifyPenFn)(int, int, int *, ...);
    typedef int (*penValueFn)(unsigned, unsigned, const char *, int *);
    const auto modifyPen = reinterpret_cast<modifyPenFn>(dlsym(lib.handle, "skrv_modify_pen"));
    const auto penValue = reinterpret_cast<penValueFn>(dlsym(lib.handle, "skrv_get_pen_value"));
    ASSERT_TRUE(modifyPen && penValue);
    ASSERT_EQ(start(), 1);
    ASSERT_EQ(getInt("CmdGetElemNum"), 0);
    const fs::path saved = base / "saved.skrvp", pens = base / "pens.skrvp", payload = base / "payload.skrvv";
    std::thread host([&] {
        // Loading and saving by name.
        EXPECT_EQ(cmd("CmdLoadPrj", SQUARE_PROJECT), 1);
        const int loaded = getInt("CmdGetElemNum");
        EXPECT_GT(loaded, 0);
        EXPECT_EQ(cmd("CmdAppendPrj", SQUARE_PROJECT), 1);
        EXPECT_EQ(getInt("CmdGetElemNum"), 2 * loaded);
        EXPECT_EQ(cmd("CmdSavePrj", saved.c_str()), 1);
        EXPECT_EQ(cmd("CmdSavePenPrj", pens.c_str()), 1);
        EXPECT_EQ(cmd("CmdSavePLPrj", payload.c_str()), 1);
        EXPECT_TRUE(fs::exists(saved) && fs::exists(pens) && fs::exists(payload));
        EXPECT_EQ(cmd("CmdLoadPenPrj", pens.c_str()), 1);
        EXPECT_EQ(cmd("CmdClrElems", 0L), 1);
        EXPECT_EQ(getInt("CmdGetElemNum"), 0);
        EXPECT_EQ(cmd("CmdLoadPrj", saved.c_str()), 1);
        EXPECT_EQ(getInt("CmdGetElemNum"), 2 * loaded);
        EXPECT_EQ(cmd("CmdDeleteAllEnt", 1L), 1);
        EXPECT_EQ(getInt("CmdGetElemNum"), 0);
        EXPECT_EQ(cmd("CmdNewPrj", 0L), 1);

        // Elements and pens by keys.
        const unsigned square = rectangle(1000);
        EXPECT_NE(square, 0u);
        EXPECT_EQ(getInt("CmdGetElemNum"), 1);
        // Selecting is no edit of the user's: the host's selection holds.
        EXPECT_EQ(cmd("CmdSelEnt", long(square)), 1);
        EXPECT_EQ(cmd("CmdSetSelEnt", 1L), 1);
        EXPECT_EQ(getInt("CmdIsSelEnt"), 1);
        int count = 0, power = 0;
        EXPECT_EQ(modifyPen(0, 0, &count, "Power", 4321, NULL), 1);
        EXPECT_EQ(penValue(0, 0, "Power", &power), 1);
        EXPECT_EQ(power, 4321);

        // The pen dialog opens (and is cancelled here as a person would).
        EXPECT_EQ(cmd("CmdDlgPen", 0L), 1);
        EXPECT_EQ(dialogs.lastTitle, "Pen settings");

        // The devices, the laser and the mark data.
        EXPECT_EQ(cmd("CmdOpenDevs", 0L), 1);
        const size_t before = logLines("scanner", "block").size();
        EXPECT_EQ(cmd("CmdLaserOn", 0L), 1);
        EXPECT_EQ(cmd("CmdLaserOff", 0L), 1);
        EXPECT_GT(logLines("scanner", "block").size(), before);
        EXPECT_EQ(cmd("CmdSendMark", 0L), 1);

        // The user-interface ids as their menu items: New, Open, Insert,
        // Save, Save as, Save with options, hardware and payload files,
        // pens, the default configuration, the exports, the settings, the
        // pen settings, Mark, Show state, Toggle laser and the project
        // protocol.
        for (int id : {1001, 1002, 1013, 1004, 1005, 1010, 1014, 1015, 1016, 1017, 1023, 1008, 1009, 1101, 1102, 1103,
                       1104, 1006, 1007, 1024, 3002, 3013, 3017, 4008})
            EXPECT_EQ(lib.uiCmd(id), 8) << id;
        EXPECT_EQ(lib.uiCmd(5001), 1);  // the top view needs no right
        EXPECT_EQ(getInt("CmdGetElemNum"), 1);
    });
    host.join();
    wxEvtHandler::RemoveFilter(&dialogs);
    EXPECT_EQ(fileDialogs, 0);
    ruvoFileDialogSetTestHook(ruvoFileDialogHook());
}

// Export as CLI writes the selected slice group. Without one selected (none
// selected, or a rectangle) the host learns at once what the export answers
// without a slice group (9), and no file is asked for; with the slice group
// of an imported model selected the command goes on and writes the file
// chosen.
TEST_F(CHostCommandsTest, ExportAsCliAppliesOnlyToASelectedSliceGroup) {
    skrvtest::MessageBoxRecorder boxes;
    const fs::path cli = base / "layers.cli";
    std::atomic<int> fileDialogs{0};
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &) {
        ++fileDialogs;
        wxArrayString chosen;
        chosen.Add(wxString::FromUTF8(cli.c_str()));
        return chosen;
    });
    ASSERT_EQ(start(), 1);
    const unsigned square = rectangle(1000);
    std::thread host([&] {
        EXPECT_EQ(lib.uiCmd(1103), 9) << "nothing selected";
        int count = 0;
        EXPECT_EQ(lib.exec(&count, "CmdSelEnt", int(square), "CmdSetSelEnt", 1, NULL), 1);
        EXPECT_EQ(lib.uiCmd(1103), 9) << "a rectangle selected";
        EXPECT_EQ(lib.menuFct(1033), 1);  // the menu form answers 1 whatever the command did
        const std::string model = std::string(SKRV_MESH_FIXTURES) + "/box.stl";
        ASSERT_EQ(cmd("CmdImport3DSilent", model.c_str()), 1);
        int uid = 0, type = 0;
        for (int i = 0; lib.listUids(i, &uid) == 1; ++i) {
            ASSERT_EQ(lib.exec(&count, "CmdSelEnt", uid, "CmdGetType", &type, NULL), 1);
            if (type == 11) break;  // the slice group
        }
        ASSERT_EQ(type, 11) << "the import made no slice group";
        ASSERT_EQ(cmd("CmdSetSelEnt", 1L), 1);
        EXPECT_EQ(lib.uiCmd(1103), 1);
        EXPECT_TRUE(waitFor([&] { return fs::exists(cli) && fs::file_size(cli) > 0; }, 30s));
    });
    host.join();
    EXPECT_EQ(fileDialogs, 1) << "a file was asked for an export that does not apply";
    EXPECT_NE(readFile(cli).find("$$HEADERSTART"), std::string::npos);
    ruvoFileDialogSetTestHook(ruvoFileDialogHook());
}

// The serial-port element, made by its tool as a host starts the tool, takes
// its port parameters, texts, flags and time-out by keys and reads each of
// them back as it was given; a rate the port cannot be opened at is refused
// and leaves the element as it was.
TEST_F(CHostCommandsTest, SerialPortElementFromItsToolTakesAndGivesBackItsParameters) {
    auto modify = reinterpret_cast<int (*)(int, unsigned *, ...)>(dlsym(lib.handle, "skrv_modify_element"));
    auto get = reinterpret_cast<int (*)(int, int *, ...)>(dlsym(lib.handle, "skrv_get_element_value"));
    ASSERT_TRUE(modify && get);
    ASSERT_EQ(start(), 1);
    std::thread host([&] {
        ASSERT_EQ(lib.uiCmd(11013), 1);
        ASSERT_TRUE(waitFor([&] { return getInt("CmdGetElemNum") == 1; }, 30s)) << "the tool made no element";
        int uid = 0, count = 0;
        ASSERT_EQ(lib.listUids(0, &uid), 1);
        char kind[100] = {};
        ASSERT_EQ(lib.exec(&count, "CmdSelEnt", uid, "CmdGetKind", kind, NULL), 1);
        EXPECT_STREQ(kind, "PriSerPort");

        // The parameter block: the device, the rate (f64), data bits (i32),
        // parity in the low and stop bits in the high byte (u16).
        uint8_t params[110] = {};
        std::strcpy(reinterpret_cast<char *>(params), "/dev/ttyUSB3");
        const double baud = 19200;
        const int32_t bits = 7;
        const uint16_t framing = 2 | 2 << 8;  // even parity, two stop bits
        std::memcpy(params + 96, &baud, 8);
        std::memcpy(params + 104, &bits, 4);
        std::memcpy(params + 108, &framing, 2);
        unsigned modified = 5;
        ASSERT_EQ(modify(uid, &modified, "SerialParams", params, "Text", "PING\r", "Flags", 1, "Timeout", 2500,
                         "InputText", "PONG", NULL),
                  1);
        uint8_t back[110];
        std::memset(back, 0xEE, sizeof back);
        char text[1000] = {}, answer[1000] = {};
        int flags = 0, timeout = 0;
        ASSERT_EQ(get(uid, &count, "SerialParams", back, "PriSerPort", "Text", text, "InputText", answer, "Flags", &flags,
                      "Timeout", &timeout, NULL),
                  1);
        EXPECT_EQ(std::memcmp(back, params, sizeof params), 0) << "the parameter block came back changed";
        EXPECT_STREQ(text, "PING\r");
        EXPECT_STREQ(answer, "PONG");
        EXPECT_EQ(flags, 1);
        EXPECT_EQ(timeout, 2500);

        // A rate no port opens at: refused when given, not at the run.
        const double odd = 12345;
        std::memcpy(params + 96, &odd, 8);
        EXPECT_EQ(modify(uid, &modified, "SerialParams", params, NULL), 27);
        double kept = 0;
        ASSERT_EQ(get(uid, &count, "SerialParams", back, NULL), 1);
        std::memcpy(&kept, back + 96, 8);
        EXPECT_EQ(kept, 19200);
        EXPECT_EQ(get(uid, &count, "SerialParams", nullptr, NULL), 16);
        EXPECT_EQ(get(uid, &count, "Baud", &flags, NULL), 16);
    });
    host.join();
}

}  // namespace

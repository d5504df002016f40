// Shared set-up of the marking tests: a fresh home folder, wxWidgets' base,
// the simulated devices loaded into the device lists, a project whose
// hardware settings name them, and readers of the simulators' JSON log.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "marking/ExternalIOLib.h"
#include "marking/dataProcessing.h"
#include "marking/markingServices.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace markingtest {

// The static inside an inline function gives the whole test program one string. It is empty until
// environment::SetUp has run, and engineTest derives its log folder from it.
inline std::string &homeDir() {
    static std::string dir;
    return dir;
}

// Loads the simulated devices once per test program. No wxWidgets
// application is started: message boxes then go to the test hook in the
// calling thread.
class environment : public ::testing::Environment {
  public:
    explicit environment(const std::string &name) : m_name(name) {}
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::path home = fs::path(skrvtest::outDir(m_name)) / "home";
        // Emptying the folder keeps files of an earlier run from influencing this one.
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        homeDir() = home.string();
        // Both variables are set before the plug-ins load, so code that looks them up during
        // loading already finds the fresh folder.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        loadDevicePluginsFrom(wxString::FromUTF8(SIM_PLUGIN_DIR), nullptr);
    }
    void TearDown() override { releaseDevicePlugins(); }

  private:
    std::string m_name;
};

// One line of the simulators' log.
struct simLine {
    std::string raw;
    // Searches the text instead of parsing JSON: the first occurrence of the quoted key wins, at
    // whatever depth it stands, and no space may follow the colon. In {"id":12,"ev":"open"} the
    // key id gives 12 and ev gives open without its quotes.
    std::string field(const std::string &key) const {
        std::string needle = "\"" + key + "\":";
        size_t at = raw.find(needle);
        // A missing key gives an empty string, which id() and sub() turn into 0.
        if (at == std::string::npos) return std::string();
        at += needle.size();
        if (raw[at] == '"') {
            std::string out;
            for (size_t i = at + 1; i < raw.size() && raw[i] != '"'; ++i) {
                // Drops the backslash and keeps the character after it, so an escaped quote does
                // not end the value. Escapes are not translated: \n comes out as the letter n.
                if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
                out += raw[i];
            }
            return out;
        }
        // A bare value ends at the first comma or closing brace, so an array would be cut after
        // its first entry; parsePoints reads those from the raw line instead.
        size_t end = raw.find_first_of(",}", at);
        return raw.substr(at, end - at);
    }
    std::string dev() const { return field("dev"); }
    std::string ev() const { return field("ev"); }
    long long id() const { return std::atoll(field("id").c_str()); }
    int sub() const { return std::atoi(field("sub").c_str()); }
};

// Polls condition until it holds or ms have passed. The default is a hang
// deadline: far beyond what any awaited event takes, even on a loaded machine.
inline bool waitFor(const std::function<bool()> &condition, int ms = 30000) {
    // A steady clock keeps the deadline unaffected by changes to the system time.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the deadline, so it is evaluated at least once even when ms
    // is 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The points of a vector block's log line, in mm.
inline std::vector<std::array<double, 2>> parsePoints(const std::string &raw) {
    // Expects an array of integer triples without spaces, such as [[1500,-2000,0],[0,0,0]], whose
    // first entry gives 1.5 and -2.0. A line without points gives an empty list.
    std::vector<std::array<double, 2>> out;
    size_t at = raw.find("\"points\":[");
    if (at == std::string::npos) return out;
    // The length of the text searched for, which leaves at on the bracket of the first triple.
    at += 10;
    while (at < raw.size() && raw[at] == '[') {
        char *end = nullptr;
        const char *s = raw.c_str() + at + 1;
        const double x = std::strtoll(s, &end, 10) / 1000.0;
        // strtoll stops at the separator, and the extra 1 steps over it to the next number.
        s = end + 1;
        const double y = std::strtoll(s, &end, 10) / 1000.0;
        s = end + 1;
        // The third number is read only to move past it; the result keeps x and y.
        std::strtoll(s, &end, 10);
        s = end + 1;
        out.push_back({x, y});
        // s now stands just behind the triple's closing bracket, so a comma here means another
        // triple follows and anything else ends the loop.
        at = size_t(s - raw.c_str());
        if (at < raw.size() && raw[at] == ',') ++at;
    }
    return out;
}

// A project naming the simulated devices, an engine for it and the
// simulators' log folder.
class engineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // Each test gets its own folder beside the home folder, named after suite and test, so
        // logOf never sees another test's lines. This relies on environment::SetUp having filled
        // homeDir.
        simDir = fs::path(homeDir()).parent_path() /
                 ("sim_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(simDir);
        fs::create_directories(simDir);
        setenv("SKRV_SIM_DIR", simDir.c_str(), 1);
        // Reset before and after each test, so that services one test installs do not reach the
        // next.
        markingHost = markingServices{};
        project = allocProjectData();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
        init.showUI = SHOWUI_MESSAGE_BOXES;
        boxes.reset(new skrvtest::MessageBoxRecorder());
    }
    void TearDown() override {
        // The engine goes first because it was given pointers to project and init. The recorder is
        // still in place at this point and can take message boxes raised while the engine closes
        // down.
        delete engine;
        engine = nullptr;
        boxes.reset();
        markingHost = markingServices{};
        releaseProjectData(project);
        freeProjectData(project);
        unsetenv("SKRV_SIM_DIR");
    }

    static void setName(uint8_t *field, const char *name) { writeTextField(field, SKRV_NAME_FIELD_BYTES, name); }

    // Stores a configuration string as the slot's configuration block.
    void setBlock(int slot, const std::string &config) {
        // The old block is freed before the slot is refilled, so a test may call this repeatedly.
        // An empty configuration leaves the slot null with size 0.
        std::free(project->deviceBlocks[slot]);
        project->deviceBlocks[slot] = nullptr;
        project->deviceBlockSizes[slot] = 0;
        if (config.empty()) return;
        // Only the characters are stored, with no terminating zero: "a=1" takes 3 bytes, and the
        // length is known from deviceBlockSizes alone.
        project->deviceBlocks[slot] = std::malloc(config.size());
        std::memcpy(project->deviceBlocks[slot], config.data(), config.size());
        project->deviceBlockSizes[slot] = uint32_t(config.size());
    }
    void head(int n, const std::string &config = std::string(), const char *lib = "sim_scanner") {
        setName(project->settings.scannerControllerName[n], lib);
        project->cardState[n] = DEVICE_PLUGIN_SCANNER;
        setBlock(DEVICE_BLOCK_SCANNER + n, config);
    }
    void laser(int n, const std::string &config = std::string()) {
        // The name is a Windows path with .dll here, a folder with .so in zShifter and bare in
        // head, so opening these devices also covers different spellings of a library name.
        setName(project->settings.laserControllerName[n], "..\\x\\sim_laser.dll");
        project->deviceRuntime.laserControllers[n].kind = DEVICE_PLUGIN_LASER;
        setBlock(DEVICE_BLOCK_LASER + n, config);
    }
    void zShifter(int n, const std::string &config = std::string()) {
        setName(project->settings.zShifterName[n], "dadaroruvud/sim_zshifter.so");
        project->deviceRuntime.zShifters[n].kind = DEVICE_PLUGIN_ZSHIFTER;
        setBlock(DEVICE_BLOCK_ZSHIFTER + n, config);
    }
    void motion(int c, const std::string &config = std::string()) {
        setName(project->settings.motionControllerName[c], "dadaroruvud\\sim_motion.dll");
        project->deviceRuntime.motionControllers[c].kind = DEVICE_PLUGIN_MOTION;
        setBlock(DEVICE_BLOCK_MOTION2 + c, config);
    }
    void process(int n, const std::string &config = std::string()) {
        setName(project->settings.processControllerName[n], "sim_process");
        project->deviceRuntime.processControllers[n].kind = DEVICE_PLUGIN_PROCESS;
        setBlock(DEVICE_BLOCK_PROCESS + n, config);
    }

    bool open(int mode = 0, uint32_t headMask = 0xFFFFFFFFu, const wxString &writePath = wxString(),
              const wxString &correction = wxString()) {
        // The first call creates the engine and later ones reuse it, so a test can close and
        // reopen devices on the same object until TearDown deletes it.
        if (!engine) engine = new dataProcessing(project, nullptr, &init);
        return engine->openDevices(nullptr, mode, wxT("Opening"), writePath, correction, headMask, &init);
    }
    void close() {
        if (engine) engine->closeDevices(nullptr, true, false);
    }

    // Tells a device's simulator what to do next.
    static void simCommand(pluginProcessingData *device, const std::string &command) {
        // A null device marks the test as failed, but the assertion returns only from this
        // function; the test body carries on.
        ASSERT_NE(device, nullptr);
        device->library->ruvo_set_config_data(device->instance, "sim_command", command.c_str());
    }

    // Reads the whole file again on each call, so a waitFor condition built on it sees new lines
    // as they arrive. Without a log file the list is empty.
    std::vector<simLine> log() const {
        std::vector<simLine> lines;
        std::ifstream in(simDir / "sim_log.jsonl");
        for (std::string line; std::getline(in, line);) lines.push_back({line});
        return lines;
    }
    // An empty dev or ev matches everything, so logOf("", "open") gives that event for all
    // devices.
    std::vector<simLine> logOf(const std::string &dev, const std::string &ev) const {
        std::vector<simLine> out;
        for (const simLine &l : log())
            if ((dev.empty() || l.dev() == dev) && (ev.empty() || l.ev() == ev)) out.push_back(l);
        return out;
    }

    std::filesystem::path simDir;
    projectData *project = nullptr;
    engineInitData init;
    dataProcessing *engine = nullptr;
    std::unique_ptr<skrvtest::MessageBoxRecorder> boxes;
};

// Strokes of (x, y) points in millimetres, each ended by DRVX_POINT_LAST.
typedef std::vector<std::array<double, 2>> polyline;

// A primary element with these strokes as its own geometry, added to parent
// with its output made.
inline entityPrimary *addPrimary(projectData *project, entityGroup *parent, const std::vector<polyline> &strokes) {
    auto *e = new entityPrimary(nullptr, project, parent);
    uint32_t n = 0;
    // The points are counted first so that the geometry is allocated once at its full size.
    for (const polyline &s : strokes) n += uint32_t(s.size());
    e->geometry = drvx_geom_realloc(nullptr, n);
    uint32_t i = 0;
    // All strokes share one array, separated only by the flag: strokes of 3 and 2 points fill
    // entries 0 to 4, with DRVX_POINT_LAST on entries 2 and 4. An empty stroke adds nothing.
    for (const polyline &s : strokes)
        for (size_t k = 0; k < s.size(); ++k)
            e->geometry[i++] = drvx_point{s[k][0], s[k][1], 0.0, k + 1 == s.size() ? DRVX_POINT_LAST : 0u};
    e->pointCount = n;
    parent->addChild(e, nullptr, false, false);
    // Comes last, when geometry, pointCount and the place in the parent are all set, so the output
    // is made from the finished element.
    e->updateOutput(true, false, false);
    return e;
}

}  // namespace markingtest

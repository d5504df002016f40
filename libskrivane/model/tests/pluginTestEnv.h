// Shared set-up of the plug-in host tests: every test lays out its own
// plug-in folders (copies of the built test plug-ins under the names it
// needs), builds the host's lists from them and reads the debug log it wrote.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "entityTestEnv.h"
#include "model/debug_log.h"
#include "model/elements/entityRefresh.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/plugins/pluginHostBinding.h"
#include "ruvo_unicode.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "testPluginControl.h"

namespace plugintest {

namespace fs = std::filesystem;

// The built test plug-in of a variant ("primary", "hatch", ...).
inline fs::path builtPlugin(const std::string &variant) {
    return fs::path(SKRV_TEST_PLUGIN_DIR) / ("tp_" + variant + ".so");
}

// Big-endian saved data of the square plug-ins and of the hatch.
inline std::vector<uint8_t> squareData(int32_t side, int32_t x, int32_t y) {
    std::vector<uint8_t> d(16, 0);
    d[1] = 1;
    d[3] = 16;
    auto put = [&d](size_t at, int32_t v) {
        for (int i = 0; i < 4; i++) d[at + i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
    };
    put(4, side);
    put(8, x);
    put(12, y);
    return d;
}
inline std::vector<uint8_t> hatchData(int32_t spacing) {
    std::vector<uint8_t> d(8, 0);
    d[1] = 1;
    d[3] = 8;
    for (int i = 0; i < 4; i++) d[4 + i] = uint8_t(uint32_t(spacing) >> (24 - 8 * i));
    return d;
}

class HostTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = fs::path(skrvtest::outDir("plugin_host")) / (std::string(info->test_suite_name()) + "_" + info->name());
        fs::remove_all(base);
        for (const char *folder : {"priplugins", "addplugins", "postplugins", "inputplugins"})
            fs::create_directories(base / folder);
        logPath = (base / "skrvlog").string();
        openLog(logPath);
        engine.showUI = 0;  // an unattended machine: no message boxes
    }
    void TearDown() override {
        // Elements go first: their plug-in instances are deleted by their libraries.
        TreeTest::TearDown();
        releaseElementPluginLists();
        closeLog();
    }

    // Copies a built variant into a plug-in folder under fileName.
    fs::path install(const std::string &variant, const std::string &folder, const std::string &fileName = "") {
        const fs::path target = base / folder / (fileName.empty() ? "tp_" + variant + ".so" : fileName);
        fs::copy_file(builtPlugin(variant), target, fs::copy_options::overwrite_existing);
        return target;
    }
    void writeFile(const std::string &folder, const std::string &fileName, const std::string &text) {
        std::ofstream(base / folder / fileName) << text;
    }
    void createLists() { createElementPluginLists(project, &engine, wxString::FromUTF8(base.c_str())); }

    // Counters and mode of a loaded copy.
    static testPluginCounters *countersOf(const fs::path &library) {
        void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return nullptr;
        auto fn = reinterpret_cast<test_plugin_counters_fn>(dlsym(handle, "test_plugin_counters"));
        dlclose(handle);
        return fn ? fn() : nullptr;
    }
    static void setMode(const fs::path &library, int mode) {
        void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr) << library;
        auto fn = reinterpret_cast<test_plugin_set_mode_fn>(dlsym(handle, "test_plugin_set_mode"));
        dlclose(handle);
        ASSERT_NE(fn, nullptr);
        fn(mode);
    }

    std::string logText() {
        closeLog();
        std::ifstream in(logPath);
        std::stringstream s;
        s << in.rdbuf();
        reopenLog();
        return s.str();
    }

    static std::vector<std::string> fileNames(const drvxExternalIOLibs *list) {
        std::vector<std::string> names;
        for (drvxExternalIOLib *lib : list->libs)
            names.push_back(fs::path(std::string(lib->getPath().utf8_str())).filename().string());
        return names;
    }

    // A primary element bound to the library name with square data, in the root group.
    entityPrimary *boundSquare(const wxString &library, int32_t side, int32_t x = 0, int32_t y = 0) {
        entityPrimary *e = new entityPrimary(&engine, project, root());
        const std::vector<uint8_t> data = squareData(side, x, y);
        const int result = e->attachPlugin(root(), library, uint32_t(data.size()), data.data(), false, false, false);
        EXPECT_EQ(result, RUVO_OK);
        if (result != RUVO_OK) {
            delete e;
            return nullptr;
        }
        EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        return e;
    }

    // An additional element under parent bound to the hatch plug-in.
    entityAdditional *attachHatch(entityPrimary *parent, int32_t spacing, bool recalculate = true) {
        entityAdditional *hatch = new entityAdditional(&engine, project, parent);
        const std::vector<uint8_t> data = hatchData(spacing);
        const int result =
            hatch->attachPlugin(nullptr, "tp_hatch", uint32_t(data.size()), data.data(), false, false, recalculate);
        EXPECT_EQ(result, RUVO_OK);
        if (result != RUVO_OK) {
            delete hatch;
            return nullptr;
        }
        return hatch;
    }

    fs::path base;
    std::string logPath;
    engineInitData engine;
    skrvtest::MessageBoxRecorder boxes;
};

}  // namespace plugintest

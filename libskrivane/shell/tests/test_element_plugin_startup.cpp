// The element plug-ins of an engine run: loaded by the start-up from the
// folders beside the engine, connected to the marking walk, released by the
// exit; "InitNoPlugins" and a start that finds none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "marking/elementPluginCalls.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "shell/startup/elementPluginStartup.h"
#include "shell/window/buildMainUi.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

class ElementPluginStartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = fs::path(skrvtest::outDir("element_plugin_startup")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    std::vector<ruvoMessageBoxCall> errorBoxes() const {
        std::vector<ruvoMessageBoxCall> out;
        for (const ruvoMessageBoxCall &c : boxes.calls())
            if (c.message.StartsWith("FATAL ERROR!")) out.push_back(c);
        return out;
    }
    fs::path home;
    skrvtest::MessageBoxRecorder boxes;
};

TEST_F(ElementPluginStartupTest, AnEngineStartLoadsThePluginsAndTheExitReleasesThem) {
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    ASSERT_NE(priPluginLibs, nullptr);
    ASSERT_NE(addPluginLibs, nullptr);
    EXPECT_NE(priPluginLibs->findByName("pexo_pri_circle"), nullptr);
    EXPECT_NE(priPluginLibs->findByName("pexo_pri_text"), nullptr);
    EXPECT_NE(addPluginLibs->findByName("pexo_add_hatch"), nullptr);
    EXPECT_GE(elementPluginCount(), 17);
    EXPECT_NE(elementCalls.getBinValue, nullptr);
    EXPECT_TRUE(errorBoxes().empty());

    skrv_exit_if();
    EXPECT_EQ(priPluginLibs, nullptr);
    EXPECT_EQ(addPluginLibs, nullptr);
    EXPECT_EQ(elementPluginCount(), -1);
    EXPECT_EQ(elementCalls.getBinValue, nullptr);

    // A second run loads them again.
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    ASSERT_NE(priPluginLibs, nullptr);
    EXPECT_NE(priPluginLibs->findByName("pexo_pri_circle"), nullptr);
    skrv_exit_if();
    EXPECT_EQ(priPluginLibs, nullptr);
}

TEST_F(ElementPluginStartupTest, InitNoPluginsStartsWithEmptyListsAndNoError) {
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "InitNoPlugins", 1, NULL), 1);
    ASSERT_NE(priPluginLibs, nullptr);
    EXPECT_EQ(elementPluginCount(), 0);
    EXPECT_TRUE(errorBoxes().empty());
    skrv_exit_if();
    EXPECT_EQ(priPluginLibs, nullptr);
}

// Folders without any plug-in: the error goes to a box only when message
// boxes are enabled; without plug-ins asked for there is no error.
TEST_F(ElementPluginStartupTest, NoPluginFoundIsReportedAsTheSwitchesSay) {
    const fs::path empty = home / "engine";
    for (const char *dir : {"priplugins", "addplugins", "postplugins", "inputplugins"})
        fs::create_directories(empty / dir);
    projectData *project = allocProjectData();
    ASSERT_NE(project, nullptr);
    struct reportCase {
        uint32_t showUI;
        bool withPlugins;
        uint8_t noPlugins;
        size_t boxes;
        bool shown;
    } cases[] = {{SHOWUI_MESSAGE_BOXES, true, 0, 1, true},
                 {0, true, 0, 1, false},
                 {SHOWUI_MESSAGE_BOXES, false, 0, 0, false},
                 {SHOWUI_MESSAGE_BOXES, true, 1, 0, false}};
    for (const reportCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.showUI << " " << c.withPlugins << " " << int(c.noPlugins));
        const size_t before = errorBoxes().size();
        engineInitData init;
        init.showUI = c.showUI;
        init.noPlugins = c.noPlugins;
        EXPECT_EQ(createEngineElementPlugins(project, &init, c.withPlugins, wxString::FromUTF8(empty.c_str())), 0);
        ASSERT_NE(priPluginLibs, nullptr);
        const auto errors = errorBoxes();
        ASSERT_EQ(errors.size() - before, c.boxes);
        if (c.boxes) {
            EXPECT_EQ(errors.back().caption, "Error");
            // The box names where the plug-ins were looked for.
            const wxString text = errors.back().message;
            for (const char *dir : {"priplugins", "addplugins", "postplugins", "inputplugins"})
                EXPECT_NE(text.Find(wxString::FromUTF8((empty / dir).string()) + " (no plug-in)"), wxNOT_FOUND) << text;
            EXPECT_EQ(errors.back().shown, c.shown);
            EXPECT_EQ(errors.back().style & wxICON_ERROR, wxICON_ERROR);
        }
        releaseEngineElementPlugins();
    }

    // A folder that is not there at all is named as missing.
    {
        const size_t before = errorBoxes().size();
        engineInitData init;
        init.showUI = SHOWUI_MESSAGE_BOXES;
        const fs::path nowhere = home / "nowhere";
        EXPECT_EQ(createEngineElementPlugins(project, &init, true, wxString::FromUTF8(nowhere.c_str())), 0);
        const auto errors = errorBoxes();
        ASSERT_EQ(errors.size(), before + 1);
        EXPECT_NE(errors.back().message.Find(wxString::FromUTF8((nowhere / "priplugins").string()) + " (missing)"),
                  wxNOT_FOUND)
            << errors.back().message;
        releaseEngineElementPlugins();
    }

    // A second build in the same run keeps the lists it finds: elements may
    // still be bound to their libraries.
    engineInitData init;
    ASSERT_EQ(createEngineElementPlugins(project, &init, false), 0);
    drvxExternalIOLibs *kept = priPluginLibs;
    EXPECT_EQ(createEngineElementPlugins(project, &init, true), 0);
    EXPECT_EQ(priPluginLibs, kept);
    releaseEngineElementPlugins();
    freeProjectData(project);
}

}  // namespace

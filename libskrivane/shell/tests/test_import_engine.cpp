// Imports in a started engine: the engine's start-up connects the
// importers to the file watcher, so a linked HPGL file that another program
// rewrites is read again into the same element, and one that disappears
// leaves the element as it was; the bug report holds the file imported
// last; imported hatch blocks carry their tree icon.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>
#include <algorithm>
#include <thread>

#include "elements/entitySliceGroup.h"
#include "import/dxf/dxf.h"
#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/ui/DlgImportSliceable.h"
#include "ruvo_controls.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/elements/entityAttached.h"
#include "ruvo_error.h"
#include "ruvo_filedlg.h"
#include "shell/startup/engine_lifecycle.h"
#include "skrivane.h"
#include "skrvtest/modal.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

// Waits for done(); the limit only ends a test that hangs, however slow the
// machine is.
bool waitUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void write(const fs::path &path, const std::string &text) {
    // A later modification time than the last write, whatever the clock grain.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::ofstream(path, std::ios::trunc) << text;
}

class ImportEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path out = fs::path(skrvtest::outDir("import_engine"));
        home = out / "home";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        files = out / "files";
        fs::remove_all(files);
        fs::create_directories(files);
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    }
    void TearDown() override { skrv_exit_if(); }

    // The first point of the element with uid, read in the engine's thread.
    std::vector<double> geometryOf(uint32_t uid) {
        std::vector<double> out;
        runInEngineThread([&] {
            entityBase *e = projectDataPtr->rootGroup->findByUid(uid, true);
            if (!e) return;
            for (uint32_t i = 0; i < e->pointCount; ++i) {
                out.push_back(e->geometry[i].x);
                out.push_back(e->geometry[i].y);
            }
        });
        return out;
    }

    // Imports file as a watched linked element, as the element's "watch"
    // option does; its uid, or 0.
    uint32_t importWatched(const fs::path &file) {
        uint32_t uid = 0;
        runInEngineThread([&] {
            int code = 0;
            entityBase *e = importFile("linked", wxString::FromUTF8(file.c_str()), projectDataPtr, false, false,
                                       false, nullptr, true, &code, nullptr, nullptr);
            ASSERT_EQ(code, RUVO_OK);
            auto *primary = dynamic_cast<entityPrimary *>(e);
            ASSERT_NE(primary, nullptr);
            primary->importSource.flags |= IMPORT_SOURCE_WATCH;
            ASSERT_TRUE(entityHost.addFileWatch);
            entityHost.addFileWatch(wxString::FromUTF8(file.c_str()), primary);
            uid = primary->uid;
        });
        return uid;
    }

    fs::path home, files;
};

TEST_F(ImportEngineTest, AChangedLinkedFileIsImportedAgainIntoTheSameElement) {
    const fs::path file = files / "linked.plt";
    write(file, "IN;SP1;PU0,0;PD100,0;PU;");
    const uint32_t uid = importWatched(file);
    ASSERT_NE(uid, 0u);
    EXPECT_EQ(geometryOf(uid), (std::vector<double>{0, 0, 1, 0}));

    write(file, "IN;SP1;PU0,0;PD0,200,300,200;PU;");
    EXPECT_TRUE(waitUntil([&] { return geometryOf(uid) == std::vector<double>{0, 0, 0, 2, 3, 2}; }));

    // Removed, then cut short: the element keeps what it has. A second
    // linked file in the same folder changes afterwards; once its element
    // shows the change, the watcher has looked at every file of the folder,
    // the cut one included.
    const fs::path marker = files / "marker.plt";
    write(marker, "IN;SP1;PU0,0;PD100,0;PU;");
    const uint32_t markerUid = importWatched(marker);
    ASSERT_NE(markerUid, 0u);
    fs::remove(file);
    write(file, "IN;SP1;PU0,0;PD10,");
    write(marker, "IN;SP1;PU0,0;PD0,100;PU;");
    EXPECT_TRUE(waitUntil([&] { return geometryOf(markerUid) == std::vector<double>{0, 0, 0, 1}; }));
    EXPECT_EQ(geometryOf(uid), (std::vector<double>{0, 0, 0, 2, 3, 2}));
}

std::string dxfLine(int x0, int y0, int x1, int y1) {
    return "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n" +
           std::to_string(x0) + "\n20\n" + std::to_string(y0) + "\n11\n" + std::to_string(x1) + "\n21\n" +
           std::to_string(y1) + "\n0\nENDSEC\n0\nEOF\n";
}

TEST_F(ImportEngineTest, AChangedLinkedDxfFileIsImportedAgainIntoTheSameElement) {
    const fs::path file = files / "linked.dxf";
    write(file, dxfLine(0, 0, 5, 0));
    const uint32_t uid = importWatched(file);
    ASSERT_NE(uid, 0u);
    EXPECT_EQ(geometryOf(uid), (std::vector<double>{0, 0, 5, 0}));
    write(file, dxfLine(1, 2, 3, 4));
    EXPECT_TRUE(waitUntil([&] { return geometryOf(uid) == std::vector<double>{1, 2, 3, 4}; }));
}

TEST_F(ImportEngineTest, DxfTextsBecomeTextElementsAtTheirPlaceAndAngle) {
    const std::string text =
        "0\nSECTION\n2\nENTITIES\n0\nTEXT\n10\n10\n20\n20\n40\n2\n50\n90\n1\nHello World!\n"
        "0\nENDSEC\n0\nEOF\n";
    runInEngineThread([&] {
        importContext ctx;
        ctx.project = projectDataPtr;
        ctx.silent = true;
        importElementList list;
        ASSERT_TRUE(appendPenElement(list, -1, projectDataPtr, nullptr));
        const dxfImportParams params{24, 0, 0, 1, 0};
        ASSERT_EQ(importDXFData(ctx, reinterpret_cast<const uint8_t *>(text.data()), text.size(), "t.dxf", list,
                                &params),
                  RUVO_OK);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list.first()->pointCount, 0u);  // the text adds no outline
        entityBase *t = list.at(1);
        EXPECT_TRUE(t->name.StartsWith("Hello Worl ")) << t->name;  // the first ten letters and a number
        long number = -1;
        EXPECT_TRUE(t->name.Mid(11).ToLong(&number));
        EXPECT_TRUE(t->getUiParameters() != nullptr || t->pointCount > 0);
        // Turned a quarter about its insertion point.
        EXPECT_NEAR(t->getRotationAngle(nullptr), 90, 1e-6);
    });
}

// The entry names of a zip archive.
std::vector<std::string> archiveEntries(const fs::path &zip) {
    std::vector<std::string> names;
    wxFFileInputStream file(wxString::FromUTF8(zip.c_str()));
    if (!file.IsOk()) return names;
    wxZipInputStream in(file);
    std::unique_ptr<wxZipEntry> entry;
    while (entry.reset(in.GetNextEntry()), entry) names.push_back(entry->GetName(wxPATH_UNIX).utf8_string());
    return names;
}

bool contains(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The bug report a user makes from the Help menu (the host's ui command)
// after an import holds that file, also when the import failed.
TEST_F(ImportEngineTest, ABugReportMadeAfterAnImportHoldsTheImportedFile) {
    const fs::path plot = files / "plan.plt";
    write(plot, "IN;SP1;PU0,0;PD100,0;PU;");
    const fs::path broken = files / "broken.plt";
    write(broken, "IN;SP1;PU0,0;PD10,");
    skrvtest::MessageBoxRecorder boxes;
    fs::path target;
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &) { return wxArrayString(1, wxString::FromUTF8(target.c_str())); });
    struct hookReset {
        ~hookReset() { ruvoFileDialogSetTestHook(nullptr); }
    } resetHook;

    const struct {
        fs::path file;
        int code;
        const char *report;
    } cases[] = {{plot, RUVO_OK, "one.zip"}, {broken, RUVO_ERROR_READ_FILE, "two.zip"}};
    for (const auto &c : cases) {
        runInEngineThread([&] {
            int code = 0;
            importFile("drawing", wxString::FromUTF8(c.file.c_str()), projectDataPtr, false, false, false, nullptr,
                       true, &code, nullptr, nullptr);
            EXPECT_EQ(code, c.code);
        });
        target = files / c.report;
        boxes.pushAnswer(wxYES);  // the privacy question
        EXPECT_EQ(skrv_exec_ui_cmd(4006), RUVO_OK);
        const auto names = archiveEntries(target);
        ASSERT_FALSE(names.empty()) << c.report;
        EXPECT_TRUE(contains(names, "data/" + c.file.filename().string())) << c.report;
        EXPECT_TRUE(contains(names, "statistics.txt"));
    }
    EXPECT_FALSE(contains(archiveEntries(files / "two.zip"), "data/plan.plt"));
}

// A CLI file with hatch blocks, imported where the engine draws its tree:
// the hatches share the "Hatch" tree data with its 15 x 15 icon.
TEST_F(ImportEngineTest, ImportedHatchBlocksShowTheHatchIcon) {
    const fs::path cli = files / "layers.cli";
    write(cli, "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$LAYERS/1\n$$HEADEREND\n$$GEOMETRYSTART\n$$LAYER/0.1\n"
               "$$POLYLINE/1,0,2,0,0,1,0\n$$HATCHES/1,1,0,0,1,1\n$$GEOMETRYEND\n");
    runInEngineThread([&] {
        int code = 0;
        entityBase *e = importFile("layers", wxString::FromUTF8(cli.c_str()), projectDataPtr, false, false, false,
                                   nullptr, true, &code, nullptr, nullptr);
        ASSERT_EQ(code, RUVO_OK);
        auto *group = dynamic_cast<entitySliceGroup *>(e);
        ASSERT_NE(group, nullptr);
        std::vector<entityBase *> hatches;
        for (entityBase *slice : group->children)
            if (entityGroup *attached = slice->getSubElements())
                for (entityBase *h : attached->children) hatches.push_back(h);
        ASSERT_EQ(hatches.size(), 1u);
        pluginUiParameters *ui = hatches[0]->getUiParameters();
        ASSERT_NE(ui, nullptr);
        EXPECT_EQ(ui->name, "Hatch");
        ASSERT_TRUE(entityHost.getMainWindow && entityHost.getMainWindow());
        ASSERT_NE(ui->smallIcon, nullptr);
        EXPECT_EQ(ui->smallIcon->GetWidth(), 15);
        EXPECT_EQ(ui->smallIcon->GetHeight(), 15);
    });
}

// A mesh file imported the way a user does it: the dialog asks the scale
// and the choice, the mesh lands in a new slice group under the root, and
// the scale is remembered in the machine settings.
TEST_F(ImportEngineTest, AMeshImportAsksItsDialogAndLandsInANewSliceGroup) {
    const fs::path stl = fs::path(SKRV_MESH_FIXTURES) / "box.stl";
    bool answered = false;
    runInEngineThread([&] {
        projectDataPtr->machine.meshImportScale = 0;
        skrvtest::ModalSteps<DlgImportSliceable> steps([&](DlgImportSliceable *dialog) {
            EXPECT_EQ(dialog->GetTitle(), "STL Import Parameters");
            EXPECT_DOUBLE_EQ(dialog->scaleField->GetValue(0.001, 250), 10.0);
            dialog->scaleField->ChangeValue("2");
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            dialog->GetEventHandler()->ProcessEvent(ok);
            answered = true;
        });
        int code = 0;
        entityBase *e = importFile("box", wxString::FromUTF8(stl.c_str()), projectDataPtr, false, false, false,
                                   nullptr, false, &code, nullptr, nullptr);
        ASSERT_EQ(code, RUVO_OK);
        auto *group = dynamic_cast<entitySliceGroup *>(e);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->parent, projectDataPtr->rootGroup);
        ASSERT_TRUE(group->hasMeshes());
        const entityBase *mesh = group->meshList()->children.front();
        double maxX = 0;
        for (uint32_t i = 0; i < mesh->pointCount; ++i) maxX = std::max(maxX, mesh->geometry[i].x);
        EXPECT_DOUBLE_EQ(maxX, 40.0);
        EXPECT_EQ(projectDataPtr->machine.meshImportScale, 2000u);
    });
    EXPECT_TRUE(answered);
}

// The dialog's defaults as a newcomer leaves them: no layer thickness was
// ever applied, so the new group would have none; the dialog offers 1 mm and
// the mesh is sliced into layers of that thickness.
TEST_F(ImportEngineTest, AMeshImportedWithTheDialogsDefaultsIsSlicedByAMillimetre) {
    const fs::path stl = fs::path(SKRV_MESH_FIXTURES) / "box.stl";
    wxString shown;
    runInEngineThread([&] {
        const uint32_t applied = lastSliceGroupParams().sliceDistance;
        lastSliceGroupParams().sliceDistance = 0;
        projectDataPtr->machine.meshImportScale = 1000;
        skrvtest::ModalSteps<DlgImportSliceable> steps([&](DlgImportSliceable *dialog) {
            shown = dialog->distanceField->GetValue();
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            dialog->GetEventHandler()->ProcessEvent(ok);
        });
        int code = 0;
        entityBase *e = importFile("box", wxString::FromUTF8(stl.c_str()), projectDataPtr, false, false, false,
                                   nullptr, false, &code, nullptr, nullptr);
        ASSERT_EQ(code, RUVO_OK);
        auto *group = dynamic_cast<entitySliceGroup *>(e);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->params.sliceDistance, 100000u);
        // Sliced as it was placed, whatever the auto-slice option: a 5 mm
        // high box in layers from 0.25 mm up, 1 mm apart.
        EXPECT_EQ(projectDataPtr->settings.settingsFlags & 0x8000u, 0u);
        EXPECT_FALSE(group->isRebuildPending());
        EXPECT_EQ(group->params.sliceCount, 5u);
        EXPECT_FALSE(group->children.empty()) << "layers to see and to mark";
        lastSliceGroupParams().sliceDistance = applied;
    });
    EXPECT_EQ(shown, "1.00000");
}

}  // namespace

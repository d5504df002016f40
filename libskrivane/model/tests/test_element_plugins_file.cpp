// Element trees with real element plug-ins in project files: a primary
// element and its hatch saved and loaded through the plug-in host, and the
// same file on a machine where the hatch plug-in is not installed.
#include "model/files/drvxProject.h"
#include "model/files/projectChunkIO.h"
#include "pluginTestEnv.h"
#include "ruvo_util.h"

using namespace plugintest;

namespace {

using bytes = std::vector<uint8_t>;

// Saves projects into memory, loads them into further projects through the same plug-in host, and
// compares the element trees and the written bytes. The tests share one sequence: install plug-in
// files, build the plug-in lists from them, create bound elements, save, then load into a project
// from newProject. Loaded projects are collected in others and freed at teardown, so a failing
// assertion does not leak them.
class PluginFileTest : public HostTest {
  protected:
    // The loaded projects go first, while the host is still up, because their elements may still
    // be bound to plug-in libraries.
    void TearDown() override {
        for (projectData *p : others) {
            releaseProjectData(p);
            freeProjectData(p);
        }
        HostTest::TearDown();
    }

    projectData *newProject() {
        projectData *p = allocProjectData();
        EXPECT_EQ(initProjectData(nullptr, p), RUVO_OK);
        resetProjectData(p, false, nullptr);
        others.push_back(p);
        return p;
    }

    bytes save(projectData *p) {
        drvxProject writer(&engine);
        bytes out;
        EXPECT_EQ(writer.writeProjectFile(p, PROJECT_SAVE_ELEMENTS, &out), RUVO_OK);
        return out;
    }
    // This combination of flags restores the stored uids, which the uid comparison and the
    // byte-for-byte comparison of a second save rely on.
    int load(projectData *p, const bytes &file) {
        drvxProject reader(&engine);
        return reader.readProjectFile(file.data(), file.size(), "memory", p, p->rootGroup, false, false, false, false,
                                      false, true);
    }

    // The "ENTY" containers of a file written with elements only.
    static std::vector<bytes> containers(const bytes &file) {
        std::vector<bytes> out;
        // Starts behind the 12-byte file header and moves on by 8 header bytes plus the big-endian
        // size at offset 4. Matching chunks are copied with tag and size; the others are passed
        // over, so they do not affect the comparisons.
        for (size_t at = 12; at + 8 <= file.size(); at += 8 + ruvo_util_get_be32(&file[at + 4]))
            if (std::memcmp(&file[at], "ENTY", 4) == 0)
                out.emplace_back(file.begin() + at, file.begin() + at + 8 + ruvo_util_get_be32(&file[at + 4]));
        return out;
    }

    // Gives an empty result for an unbound element, so two unbound elements would compare equal.
    // The library pointers are therefore checked as well.
    static bytes saveData(entityBase *e) {
        bytes data;
        if (e->library) e->library->getSaveData(e, &data);
        return data;
    }

    std::vector<projectData *> others;
};

TEST_F(PluginFileTest, PrimaryAndHatchComeBackBoundToTheirPlugins) {
    install("primary", "priplugins");
    install("hatch", "addplugins");
    createLists();
    entityPrimary *square = boundSquare("tp_primary", 2500, 1000, 1000);
    ASSERT_NE(square, nullptr);
    entityAdditional *hatch = attachHatch(square, 500);
    ASSERT_NE(hatch, nullptr);
    const bytes first = save(project);

    projectData *back = newProject();
    ASSERT_EQ(load(back, first), RUVO_OK);
    ASSERT_EQ(back->rootGroup->children.size(), 1u);
    entityPrimary *loaded = dynamic_cast<entityPrimary *>(back->rootGroup->children[0]);
    ASSERT_NE(loaded, nullptr);
    // The same pointer, not just an equal name: elements of different projects share one loaded
    // library.
    EXPECT_EQ(loaded->library, square->library);
    EXPECT_EQ(saveData(loaded), saveData(square));
    EXPECT_EQ(loaded->pointCount, square->pointCount);
    EXPECT_EQ(loaded->uid, square->uid);
    ASSERT_NE(loaded->subElements, nullptr);
    ASSERT_EQ(loaded->subElements->children.size(), 1u);
    entityBase *loadedHatch = loaded->subElements->children[0];
    EXPECT_EQ(loadedHatch->library, hatch->library);
    EXPECT_EQ(saveData(loadedHatch), saveData(hatch));
    EXPECT_EQ(containers(save(back)), containers(first));
}

TEST_F(PluginFileTest, HatchWithoutItsPluginIsWrittenBackUnchanged) {
    install("primary", "priplugins");
    install("hatch", "addplugins");
    createLists();
    entityPrimary *square = boundSquare("tp_primary", 2500, 1000, 1000);
    ASSERT_NE(square, nullptr);
    ASSERT_NE(attachHatch(square, 500), nullptr);
    const bytes first = save(project);
    // Elements bound to the libraries have to go before the plug-in lists are released below.
    root()->removeAllChildren(true);

    // Another machine: the same primary plug-in, no hatch plug-in.
    releaseElementPluginLists();
    // The file is removed between releasing the lists and building them again, so the new lists
    // cannot contain the hatch plug-in.
    fs::remove(base / "addplugins" / "tp_hatch.so");
    createLists();
    projectData *back = newProject();
    ASSERT_EQ(load(back, first), RUVO_OK);
    ASSERT_EQ(back->rootGroup->children.size(), 1u);
    entityBase *loaded = back->rootGroup->children[0];
    ASSERT_NE(loaded->getSubElements(), nullptr);
    ASSERT_EQ(loaded->getSubElements()->children.size(), 1u);
    entityBase *hatch = loaded->getSubElements()->children[0];
    // Unlike a primary element, a hatch without its plug-in is kept. It stays unbound and holds
    // the raw save data, which is what lets the next save write the same bytes.
    EXPECT_EQ(hatch->library, nullptr);
    ASSERT_NE(unboundDataOf(hatch), nullptr);
    EXPECT_EQ(unboundDataOf(hatch)->data, hatchData(500));
    EXPECT_EQ(containers(save(back)), containers(first));
}

TEST_F(PluginFileTest, APrimaryRegeneratesWithItsInputAfterALoad) {
    const fs::path primaryPath = install("primary", "priplugins");
    install("input", "inputplugins");
    createLists();
    entityPrimary *square = boundSquare("tp_primary", 1000);
    ASSERT_NE(square, nullptr);
    entityInput *input = new entityInput(&engine, project, square);
    ASSERT_EQ(input->attachPlugin(nullptr, "tp_input", 0, nullptr, false, false, false), RUVO_OK);
    const bytes file = save(project);
    // The counter belongs to the library, which both projects share, and may already have risen
    // while the input was attached. The difference is what shows that loading set the text once.
    const int textsBefore = countersOf(primaryPath)->textsSet;

    // Loaded as a project is loaded with a user interface (no uids restored):
    // the input's text ("SN-0001") reaches the primary, which grows to 7 mm.
    projectData *back = newProject();
    // Calls the reader directly because load() passes a different set of flags.
    drvxProject reader(&engine);
    ASSERT_EQ(reader.readProjectFile(file.data(), file.size(), "memory", back, back->rootGroup, false, false, false,
                                     true, false, false),
              RUVO_OK);
    EXPECT_EQ(countersOf(primaryPath)->textsSet, textsBefore + 1);
    entityBase *loaded = back->rootGroup->children.at(0);
    ASSERT_NE(loaded->getInputElement(), nullptr);
    // The text has seven characters and the width comes out as 7.0, so the corners were computed
    // after the input had delivered its text.
    EXPECT_DOUBLE_EQ(loaded->cornerBottomRight.x - loaded->cornerTopLeft.x, 7.0);
}

}  // namespace

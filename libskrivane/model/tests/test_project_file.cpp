// The project file container: what a save writes for each set of flags, what
// a load takes for each set of switches, the resynchronisation on bad chunk
// headers, and that damaged files and failed saves never change the project
// in memory or the file on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/init.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/elements/entityBase.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/files/layerChunk.h"
#include "model/files/penChunk.h"
#include "model/files/projectChunkSettings.h"
#include "model/projectData.h"
#include "modelTestEnv.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "skrvtest/msgbox.h"

namespace {

// A home folder of the test's own. No wxWidgets application is started: the
// error boxes of failed saves then reach the message-box recorder directly.
class homeFolder : public ::testing::Environment {
  public:
    // Runs once before the first test. The tree is removed first, so nothing from an earlier run,
    // such as a default-settings file, can influence the tests.
    void SetUp() override {
        const std::filesystem::path home = std::filesystem::path(skrvtest::outDir("project_file")) / "home";
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / ".config");
        // Replaces a value that is already set, so the user configuration folder used by the reset
        // test lies in the test output and not in the real home.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    }
};
// The variable only serves to run the registration during static initialisation, before the tests
// start. GoogleTest takes ownership of the object, so it is not deleted here.
const auto *env = ::testing::AddGlobalTestEnvironment(new homeFolder);

using bytes = std::vector<uint8_t>;

// The layer names of a main canvas that is not there.
wxString canvasLayers[PROJECT_LAYER_COUNT];
// Cleared by a test to play a program without a canvas; SetUp sets it again.
bool canvasHasPanel = true;
// Returning false leaves the name untouched and tells the save that there are no layer names,
// which drops the "LYTX" chunk.
bool getCanvasLayer(int layer, wxString *name) {
    if (!canvasHasPanel) return false;
    *name = canvasLayers[layer];
    return true;
}
void setCanvasLayer(int layer, const wxString &name) { canvasLayers[layer] = name; }

std::string text(const wxString &s) { return std::string(s.utf8_str()); }

// Lays out one chunk: four tag bytes, the body length as a big-endian 32-bit number, then the
// body. No pad byte follows an odd length: chunk("LCTL", {1}) is 9 bytes, the tag, 00 00 00 01 and
// 01.
bytes chunk(const char *tag, const bytes &body) {
    bytes out(tag, tag + 4);
    out.resize(8);
    ruvo_util_put_be32(out.data() + 4, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A chunk header with no body behind it, so the length can be a lie: zero, huge or past the end of
// the file.
bytes header(const char *tag, uint32_t length) {
    bytes out(tag, tag + 4);
    out.resize(8);
    ruvo_util_put_be32(out.data() + 4, length);
    return out;
}

// Joins finished chunks behind the 12-byte file header. The length is filled in last because it
// depends on the total; it counts everything behind itself, the "SKRV" included, so form({}) holds
// 4.
bytes form(const std::vector<bytes> &chunks) {
    bytes out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'S', 'K', 'R', 'V'};
    for (const bytes &c : chunks) out.insert(out.end(), c.begin(), c.end());
    ruvo_util_put_be32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

// The head goes to the writer separately from the pen, which lets tests write heads such as 9 or
// 255 that no list exists for.
bytes penChunk(int32_t power, uint8_t head) {
    penData pen = {};
    setNewProjectPen(pen, 0);
    pen.power = power;
    bytes body(PEN_CHUNK_SIZE);
    writePenChunk(pen, head, body.data());
    return chunk("LPEN", body);
}

// Everything but the limit is zero, so a test recognises that this chunk was taken by the one
// value.
bytes settingsChunk(int32_t partsCounterLimit) {
    projectSettings settings = {};
    settings.partsCounterLimit = partsCounterLimit;
    bytes body(PROJECT_SETTINGS_CHUNK_SIZE);
    writeProjectSettingsChunk(settings, body.data());
    return chunk("PROJ", body);
}

// The offset is that of the tag, so the length is at offset + 4 and the body at offset + 8.
struct chunkAt {
    std::string tag;
    size_t offset;
};

// The chunks of a well-formed file in order.
std::vector<chunkAt> chunksOf(const bytes &file) {
    std::vector<chunkAt> chunks;
    // Starts behind "FORM", the length and "SKRV", and needs 8 bytes for a whole header before it
    // reads one.
    for (size_t at = 12; at + 8 <= file.size();) {
        chunks.push_back({std::string(reinterpret_cast<const char *>(&file[at]), 4), at});
        // Trusts the length it finds, which is why this walk suits only files the save or form()
        // built correctly.
        at += 8 + ruvo_util_get_be32(&file[at + 4]);
    }
    return chunks;
}

std::vector<std::string> tagsOf(const bytes &file) {
    std::vector<std::string> tags;
    for (const chunkAt &c : chunksOf(file)) tags.push_back(c.tag);
    return tags;
}

// Gives the first chunk with the tag. If there is none, the test is marked as failed but goes on
// with offset 0.
size_t offsetOf(const bytes &file, const std::string &tag) {
    for (const chunkAt &c : chunksOf(file))
        if (c.tag == tag) return c.offset;
    ADD_FAILURE() << "no " << tag;
    return 0;
}

// Each test gets fresh service hooks, a message-box recorder, one project in data and an empty
// folder. The hooks and the canvas names are globals, so the names keep what the previous test
// left unless a test sets them.
class ProjectFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Assigning an empty struct first clears hooks that a test does not set, and it happens
        // before newProject, whose reset may already use them.
        projectFileLinks = projectFileServices{};
        projectFileLinks.getLayerName = &getCanvasLayer;
        projectServices = projectResetServices{};
        projectServices.setLayerName = &setCanvasLayer;
        canvasHasPanel = true;
        boxes.reset(new skrvtest::MessageBoxRecorder);
        data = newProject();
        // The folder carries the test's name, so tests do not see each other's files, and it is
        // emptied so that counts of files in it hold on a repeated run.
        dir = skrvtest::outDir("project_file") + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // Releases the contents before the memory of the project itself. Tests therefore never
        // free a project they got from newProject.
        for (projectData *p : projects) {
            releaseProjectData(p);
            freeProjectData(p);
        }
        projectFileLinks = projectFileServices{};
        projectServices = projectResetServices{};
        boxes.reset();
    }

    // The error boxes shown so far, as their texts.
    std::vector<std::string> errorBoxes() const {
        std::vector<std::string> texts;
        for (const ruvoMessageBoxCall &call : boxes->calls()) texts.push_back(text(call.message));
        return texts;
    }

    // The false passed to the reset keeps it from loading the default-settings project, so a new
    // project does not depend on files on disk. The pointer is kept in projects for TearDown.
    projectData *newProject() {
        projectData *p = allocProjectData();
        EXPECT_EQ(initProjectData(nullptr, p), RUVO_OK);
        resetProjectData(p, false, nullptr);
        projects.push_back(p);
        return p;
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    // Uses a new drvxProject for each save, so no state of an earlier save or load carries over;
    // the same holds for open and openBytes.
    int save(projectData *p, const std::string &name, int flags) {
        drvxProject project(nullptr);
        return project.saveProject(wxString::FromUTF8(path(name).c_str()), p, flags);
    }

    // Loads with the switches of the menu's "Open project".
    int open(projectData *p, const std::string &name) {
        // The first three switches are skipPens, skipLayers and keepHardware, in the order
        // SwitchesChooseWhatIsTaken uses them; all off, so settings, pens and layer names are
        // taken. With the remaining three as given here an "EUID" chunk is taken as well.
        drvxProject project(nullptr);
        return project.loadProject(wxString::FromUTF8(path(name).c_str()), p, p->rootGroup, false, false, false, true,
                                   false, true);
    }

    // Same switches as open, but from memory, so damaged content can be tried without a file.
    int openBytes(projectData *p, const bytes &file) {
        drvxProject project(nullptr);
        return project.readProjectFile(file.data(), file.size(), "memory", p, p->rootGroup, false, false, false, true,
                                       false, true);
    }

    // The project owns its blocks as malloc memory, so the old one is freed and the new one is a
    // copy. Pointer and size must change together, because readers take the size on trust.
    void setBlock(projectData *p, int slot, const bytes &block) {
        std::free(p->deviceBlocks[slot]);
        p->deviceBlocks[slot] = std::malloc(block.size());
        std::memcpy(p->deviceBlocks[slot], block.data(), block.size());
        p->deviceBlockSizes[slot] = static_cast<uint32_t>(block.size());
    }
    // An empty slot is a null pointer and comes back as an empty vector, which is what the tests
    // compare against.
    bytes block(const projectData *p, int slot) const {
        const uint8_t *at = static_cast<const uint8_t *>(p->deviceBlocks[slot]);
        return at ? bytes(at, at + p->deviceBlockSizes[slot]) : bytes();
    }

    // Everything a load may change, as bytes.
    bytes snapshot(const projectData *p) const {
        const uint8_t *settings = reinterpret_cast<const uint8_t *>(&p->settings);
        // The settings must stay at the front: VectorDataReadAsHardwareGivesOnlyTheLayers cuts
        // them out as the first sizeof(projectSettings) bytes.
        bytes out(settings, settings + sizeof(projectSettings));
        for (const penList *list : p->penLists) {
            // The count in front of each list makes a pen that moved from one list to the next
            // show up, although the pen bytes in sequence would be the same.
            out.push_back(static_cast<uint8_t>(list->size()));
            for (const penData *pen : *list) {
                const uint8_t *at = reinterpret_cast<const uint8_t *>(pen);
                // Compares whole pens as raw memory, fields without a meaning for the file
                // included, so the snapshot notices a change in any of them.
                out.insert(out.end(), at, at + sizeof(penData));
            }
        }
        for (int slot = 0; slot < DEVICE_BLOCK_COUNT; ++slot) {
            bytes b = block(p, slot);
            out.push_back(static_cast<uint8_t>(b.size()));
            out.insert(out.end(), b.begin(), b.end());
        }
        for (const wxString &name : canvasLayers) {
            std::string s = text(name);
            out.insert(out.end(), s.begin(), s.end());
            // The zero separates the names; without it "ab", "c" and "a", "bc" would give the same
            // bytes.
            out.push_back(0);
        }
        // The uid counter belongs to the class and not to a project, but a load can set it through
        // "EUID", so a failed load must leave it alone too.
        const uint32_t uid = entityBase::getUidCounter();
        out.insert(out.end(), reinterpret_cast<const uint8_t *>(&uid), reinterpret_cast<const uint8_t *>(&uid + 1));
        return out;
    }

    penList &list(projectData *p, int head) { return *p->penLists[head]; }

    // A project with something in every part a file carries.
    void fillProject(projectData *p) {
        // The values are ones the tests look for after a load: 42 for the settings, "Engrave" for
        // the pens and the layer texts for the canvas.
        p->settings.partsCounterLimit = 42;
        p->settings.gridSizeX = 1500;
        writeTextField(p->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "card.so");
        writeTextField(p->settings.traceLogFile, 700, "/tmp/trace.csv");
        p->settings.penFrequencyMax[3] = 400000;
        setBlock(p, DEVICE_BLOCK_SCANNER, {1, 2, 3});
        // Slot 0 of the lasers stays empty on purpose, so that a save has a gap to carry.
        setBlock(p, DEVICE_BLOCK_LASER + 1, {4});
        setBlock(p, DEVICE_BLOCK_MOTION3, {5, 6});
        setBlock(p, DEVICE_BLOCK_VIDEO, {7});
        setBlock(p, DEVICE_BLOCK_PROCESS, {8, 9, 10, 11});
        setPenName(*list(p, 0)[1], "Engrave");
        list(p, 0)[1]->markSpeed = 1234567;
        for (int layer = 0; layer < PROJECT_LAYER_COUNT; ++layer)
            canvasLayers[layer] = wxString::Format("Layer %d of the test", layer);
    }

    std::unique_ptr<skrvtest::MessageBoxRecorder> boxes;
    projectData *data = nullptr;
    // Owned by the fixture through raw pointers; TearDown releases them.
    std::vector<projectData *> projects;
    std::string dir;
};

TEST_F(ProjectFileTest, SaveWritesTheChunksInOrderWithTheFormLength) {
    fillProject(data);
    ASSERT_EQ(save(data, "all.skrvp", PROJECT_SAVE_ALL), RUVO_OK);
    bytes file = modeltest::readBytes(path("all.skrvp"));
    ASSERT_GT(file.size(), 12u);
    EXPECT_EQ(0, std::memcmp(file.data(), "FORM", 4));
    // The length leaves out the "FORM" tag and itself, 8 bytes together.
    EXPECT_EQ(ruvo_util_get_be32(file.data() + 4), file.size() - 8);
    EXPECT_EQ(0, std::memcmp(file.data() + 8, "SKRV", 4));
    // Laser slot 0 is empty and slot 1 used: slot 0 goes as an empty chunk.
    const std::vector<std::string> expected = {"ANNO", "VERS", "PROJ", "SCCX", "LCTL", "LCTL",
                                               "MOC3", "VCAP", "PRCC", "LYTX", "LPEN", "LPEN"};
    // The two pens are those of list 0. No head is marked as in use here, and the other lists are
    // not written.
    EXPECT_EQ(tagsOf(file), expected);
    // The first chunk starts at 12, so its length is at 16 and its body at 20; the body is the 8
    // letters of the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.data() + 20), 8), "Skrivane");
    EXPECT_EQ(ruvo_util_get_be32(file.data() + 16), 8u);
}

TEST_F(ProjectFileTest, FlagsChooseTheChunks) {
    fillProject(data);
    struct flagCase {
        int flags;
        std::vector<std::string> tags;
    };
    // "ANNO", "VERS" and "LYTX" come without any flag. The settings flag adds "PROJ" together with
    // the device blocks, the pens flag adds only "LPEN".
    const flagCase cases[] = {
        {0, {"ANNO", "VERS", "LYTX"}},
        {PROJECT_SAVE_PENS, {"ANNO", "VERS", "LYTX", "LPEN", "LPEN"}},
        {PROJECT_SAVE_SETTINGS, {"ANNO", "VERS", "PROJ", "SCCX", "LCTL", "LCTL", "MOC3", "VCAP", "PRCC", "LYTX"}},
    };
    // The same file name is used each time, so a later case also shows that nothing of the longer
    // or shorter earlier file remains.
    for (const flagCase &c : cases) {
        ASSERT_EQ(save(data, "flags.skrvp", c.flags), RUVO_OK);
        EXPECT_EQ(tagsOf(modeltest::readBytes(path("flags.skrvp"))), c.tags) << c.flags;
    }
    canvasHasPanel = false;  // no canvas to name the layers: no "LYTX"
    ASSERT_EQ(save(data, "flags.skrvp", 0), RUVO_OK);
    EXPECT_EQ(tagsOf(modeltest::readBytes(path("flags.skrvp"))), (std::vector<std::string>{"ANNO", "VERS"}));
}

TEST_F(ProjectFileTest, RoundTripOfSettingsPensLayersAndDeviceBlocks) {
    fillProject(data);
    data->cardState[0] = 1;
    data->cardState[2] = 1;  // head 2 in use: its list is saved too
    setPenName(*list(data, 2)[0], "Head 2 pen");
    ASSERT_EQ(save(data, "round.skrvp", PROJECT_SAVE_ALL), RUVO_OK);

    projectData *back = newProject();
    // The canvas names are shared by both projects. Without clearing them the check at the end
    // would pass even if the load ignored "LYTX".
    for (wxString &name : canvasLayers) name.clear();
    ASSERT_EQ(open(back, "round.skrvp"), RUVO_OK);

    // The load fills in some fields itself, so the saved settings are not expected back byte for
    // byte. The copy gets these derived values first, and then the whole struct can be compared.
    projectSettings expected = data->settings;
    expected.gridSizeZ = 1000;
    expected.legacyDot.inner_radius = expected.customDots[0].innerRadius;
    expected.fieldSizeZ[0] = 100000;  // a head-0 size of 0 reads as 100 mm
    std::memcpy(expected.legacyScannerName, expected.scannerControllerName[0], SKRV_NAME_FIELD_BYTES);
    EXPECT_EQ(0, std::memcmp(&expected, &back->settings, sizeof(projectSettings)));
    EXPECT_EQ(back->settings.partsCounterLimit, 42);
    EXPECT_EQ(text(readTextField(back->settings.traceLogFile, 700)), "/tmp/trace.csv");

    // These blocks are each the first of their kind, so no gap is involved.
    for (int slot : {DEVICE_BLOCK_SCANNER, DEVICE_BLOCK_MOTION3, DEVICE_BLOCK_VIDEO, DEVICE_BLOCK_PROCESS})
        EXPECT_EQ(block(back, slot), block(data, slot)) << slot;
    // The gap before the only laser block keeps it in its slot.
    EXPECT_TRUE(block(back, DEVICE_BLOCK_LASER).empty());
    EXPECT_EQ(block(back, DEVICE_BLOCK_LASER + 1), bytes{4});

    for (int head : {0, 2}) {
        ASSERT_EQ(list(back, head).size(), 2u);
        for (int index = 0; index < 2; ++index) {
            // The head is not compared with the one in memory but with the list the pen was read
            // into, and the version is the current one after a load.
            penData expectedPen = *list(data, head)[index];
            expectedPen.head = static_cast<uint8_t>(head);
            expectedPen.reserved456 = 0;  // not carried by the file
            expectedPen.penVersion = PEN_VERSION;
            EXPECT_EQ(0, std::memcmp(&expectedPen, list(back, head)[index], sizeof(penData))) << head << "/" << index;
        }
    }
    EXPECT_EQ(text(getPenName(*list(back, 0)[1])), "Engrave");
    EXPECT_EQ(text(getPenName(*list(back, 2)[0])), "Head 2 pen");
    EXPECT_EQ(list(back, 5).size(), 2u);  // equalised from list 0
    EXPECT_EQ(text(canvasLayers[7]), "Layer 7 of the test");
}

// Heads 0 and 1 in use, three pens in list 0 and one in list 1: after a load
// every list has three, the missing ones copied from list 0.
TEST_F(ProjectFileTest, LoadEqualisesThePenLists) {
    // Both heads must be in use, or the save would leave out list 1 and its single pen.
    data->cardState[0] = data->cardState[1] = 1;
    // The clone belongs to the list from push_back on and is released with the project.
    penData *extra = clonePen(*list(data, 0)[0]);
    extra->power = 333;
    list(data, 0).push_back(extra);
    // The list holds plain pointers, so pop_back alone would lose the pen without releasing it.
    releasePen(list(data, 1)[1]);
    list(data, 1).pop_back();
    list(data, 1)[0]->power = 111;
    ASSERT_EQ(save(data, "pens.skrvp", PROJECT_SAVE_PENS), RUVO_OK);

    projectData *back = newProject();
    ASSERT_EQ(open(back, "pens.skrvp"), RUVO_OK);
    // Stops the test if a list is too short, because the checks below index up to the third pen.
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) ASSERT_EQ(list(back, head).size(), 3u) << head;
    // The pen that was in the file for head 1 is kept; only positions 1 and 2 are filled up from
    // list 0.
    EXPECT_EQ(list(back, 1)[0]->power, 111);
    EXPECT_EQ(list(back, 1)[1]->power, list(data, 0)[1]->power);
    EXPECT_EQ(list(back, 1)[2]->power, 333);
    EXPECT_EQ(list(back, 1)[2]->head, 0);  // a byte copy of list 0's pen
    // The file has no pens for these heads, so even position 0 comes from list 0.
    for (int head = 2; head < SKRV_HEAD_COUNT; ++head) {
        EXPECT_EQ(list(back, head)[0]->power, list(data, 0)[0]->power);
        EXPECT_EQ(list(back, head)[2]->power, 333);
    }
}

TEST_F(ProjectFileTest, FileWithoutPensLeavesThePenLists) {
    // A value no other line of the test uses, so finding it again proves that the list was neither
    // emptied nor reset.
    list(data, 0)[0]->power = 4242;
    ASSERT_EQ(openBytes(data, form({settingsChunk(5)})), RUVO_OK);
    EXPECT_EQ(list(data, 0)[0]->power, 4242);
    EXPECT_EQ(data->settings.partsCounterLimit, 5);
}

// Every save writes chunks, so a file with none is damaged, not an empty
// project: an empty file, one cut behind its header, and a header followed
// by nothing but zeros (how quickly those are passed: BM_OpenZerosBehindTheHeader
// in skrivane_undo_bench).
TEST_F(ProjectFileTest, FilesWithoutAChunkAreDamagedAndChangeNothing) {
    const bytes before = snapshot(data);
    // The file length of 0xFFFFFFFF claims far more than the 12 bytes that are there.
    const bytes twelve = {'F', 'O', 'R', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 'S', 'K', 'R', 'V'};
    bytes zeros = twelve;
    // 12 bytes of header plus 16 MiB of zeros, 16777228 bytes in all.
    zeros.resize(twelve.size() + (size_t(16) << 20), 0);
    struct fileCase {
        const char *what;
        const bytes *content;
    };
    const bytes empty;
    // The table holds pointers, which avoids copying the 16 MiB; the vectors above outlive it.
    const fileCase cases[] = {{"empty", &empty}, {"header only", &twelve}, {"zeros behind the header", &zeros}};
    for (const fileCase &c : cases) {
        SCOPED_TRACE(c.what);
        modeltest::writeBytes(path("nochunk.skrvp"), *c.content);
        EXPECT_EQ(open(data, "nochunk.skrvp"), RUVO_ERROR_READ_FILE);
        EXPECT_EQ(snapshot(data), before);
    }
    // A file that holds only the chunks of a save with flags 0 is a project.
    ASSERT_EQ(save(data, "flags0.skrvp", 0), RUVO_OK);
    EXPECT_EQ(open(data, "flags0.skrvp"), RUVO_OK);
}

// Opening a FIFO would wait for a writer for ever: only regular files are
// opened.
TEST_F(ProjectFileTest, AFifoIsNotOpened) {
    const bytes before = snapshot(data);
    const int rc =
        modeltest::readFromFifo(path("fifo.skrvp"), [this](const std::string &) { return open(data, "fifo.skrvp"); });
    EXPECT_EQ(rc, RUVO_ERROR_CANNOT_OPEN_PROJECT);
    EXPECT_EQ(snapshot(data), before);
}

TEST_F(ProjectFileTest, ForeignAndMissingFilesGiveTheirCodes) {
    struct fileCase {
        bytes content;
        int result;
    };
    // The first two fail on the leading tag, too short or "RIFF". The last two have "FORM" but not
    // a complete "SKRV" behind the length, which is a code of its own. An empty file is a third
    // case and counts as damaged.
    const fileCase cases[] = {
        {{'F', 'O', 'R'}, RUVO_ERROR_NO_IFF_FILE},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'S', 'K', 'R', 'V'}, RUVO_ERROR_NO_IFF_FILE},
        {{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'P', 'R', 'T'}, RUVO_ERROR_NO_PROJECT_FILE},
        {{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'S', 'K'}, RUVO_ERROR_NO_PROJECT_FILE},
    };
    const bytes before = snapshot(data);
    for (const fileCase &c : cases) {
        modeltest::writeBytes(path("foreign"), c.content);
        EXPECT_EQ(open(data, "foreign"), c.result) << c.content.size();
    }
    EXPECT_EQ(open(data, "missing.skrvp"), RUVO_ERROR_CANNOT_OPEN_PROJECT);
    EXPECT_EQ(open(data, ""), RUVO_ERROR_CANNOT_OPEN_PROJECT);  // the folder itself
    EXPECT_EQ(snapshot(data), before);
}

// A header of length 0 or above 2^31 is passed one byte at a time until the
// next header of a known chunk.
TEST_F(ProjectFileTest, BadHeaderIsPassedByteByByteUntilTheNextChunk) {
    // 0x80000000 is exactly 2^31, so the limit itself is already treated as a bad length. One
    // less, 0x7FFFFFFF, counts as a real length and fails the load, as
    // OversizedLengthsFailAndChangeNothing shows.
    for (uint32_t badLength : {0u, 0x80000000u, 0xFFFFFFF0u}) {
        // The next good header lies 8 + 3 = 11 bytes behind the start of "JUNK". A search in steps
        // of two or four bytes from there would miss it.
        bytes file = form({chunk("ANNO", {'S', 'k'}),
                           header("JUNK", badLength),
                           {'x', 'y', 'z'},
                           settingsChunk(77),
                           penChunk(9999, 0)});
        projectData *p = newProject();
        ASSERT_EQ(openBytes(p, file), RUVO_OK) << badLength;
        EXPECT_EQ(p->settings.partsCounterLimit, 77);
        // One pen and not three: the pens of the file replace the two a new project has.
        ASSERT_EQ(list(p, 0).size(), 1u);
        EXPECT_EQ(list(p, 0)[0]->power, 9999);
    }
    // A bad header right at the end: the search runs out, the load stands.
    projectData *p = newProject();
    EXPECT_EQ(openBytes(p, form({settingsChunk(78), header("JUNK", 0)})), RUVO_OK);
    EXPECT_EQ(p->settings.partsCounterLimit, 78);
}

// An unknown chunk is passed by its length, so a chunk that happens to lie
// inside its body is never read.
TEST_F(ProjectFileTest, UnknownChunkIsSkippedByItsLength) {
    // This is a whole chunk with its own header, so a reader that searched the body of "XTRA" for
    // tags would find a valid pen with power 5555.
    bytes inner = penChunk(5555, 0);
    bytes file = form({chunk("XTRA", inner), chunk("SCCA", settingsChunk(3)), penChunk(6666, 0)});
    ASSERT_EQ(openBytes(data, file), RUVO_OK);
    ASSERT_EQ(list(data, 0).size(), 1u);
    EXPECT_EQ(list(data, 0)[0]->power, 6666);
    EXPECT_EQ(data->settings.partsCounterLimit, 0);  // the "PROJ" inside "SCCA" neither
}

TEST_F(ProjectFileTest, TruncatedFilesFailAndChangeNothing) {
    fillProject(data);
    ASSERT_EQ(save(data, "full.skrvp", PROJECT_SAVE_ALL), RUVO_OK);
    const bytes full = modeltest::readBytes(path("full.skrvp"));

    // A project different from the saved one, so that anything taken from the cut file would
    // change the snapshot.
    projectData *target = newProject();
    for (wxString &name : canvasLayers) name = "before";
    const bytes before = snapshot(target);
    // Cut inside the first header, in "PROJ", in a device block, in the last
    // pen's header and body, and one byte short.
    const size_t proj = offsetOf(full, "PROJ");
    // offsetOf would give the first "LPEN"; the cuts need the last one, where everything before it
    // is complete and already read.
    const size_t lastPen = chunksOf(full).back().offset;
    // 13 and 17 both lie in the first header, which covers bytes 12 to 19: one in the tag, one in
    // the length. The cut at "SCCX" + 9 leaves one byte of its three-byte body.
    const size_t cuts[] = {
        13, 17, proj + 3, proj + 8 + 20000, offsetOf(full, "SCCX") + 9, lastPen + 4, lastPen + 100, full.size() - 1};
    for (size_t cut : cuts) {
        bytes file(full.begin(), full.begin() + static_cast<long>(cut));
        EXPECT_EQ(openBytes(target, file), RUVO_ERROR_READ_FILE) << cut;
        EXPECT_EQ(snapshot(target), before) << cut;
    }
}

TEST_F(ProjectFileTest, OversizedLengthsFailAndChangeNothing) {
    const bytes before = snapshot(data);
    // This is the whole chunk with its header, so offset 4 is the length field. It now claims one
    // byte more than the body has, and the file ends there.
    bytes projBody = settingsChunk(9);
    ruvo_util_put_be32(projBody.data() + 4, PROJECT_SETTINGS_CHUNK_SIZE + 1);
    // Three of the files start with a valid chunk. Its content must not reach the project when a
    // later chunk fails, so a load may only apply what it read once the whole file has passed.
    const bytes files[] = {
        form({settingsChunk(9), header("XTRA", 0x7FFFFFFF), {1, 2, 3}}),
        form({penChunk(1, 0), header("LPEN", 0x10000)}),
        form({projBody}),
        form({settingsChunk(9), header("SCCX", 0x7FFFFFF0)}),
    };
    for (const bytes &file : files) {
        EXPECT_EQ(openBytes(data, file), RUVO_ERROR_READ_FILE);
        EXPECT_EQ(snapshot(data), before);
    }
}

TEST_F(ProjectFileTest, GarbageNeverChangesTheProject) {
    const bytes before = snapshot(data);
    // The fixed seed gives the same 200 files on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // Starts from a valid 12-byte header, so the random bytes reach the chunk reader instead
        // of being turned away as a foreign file.
        bytes file = form({});
        const size_t size = random() % 3000;
        for (size_t i = 0; i < size; ++i) file.push_back(static_cast<uint8_t>(random()));
        const int rc = openBytes(data, file);
        // Which of the two codes comes depends on the random lengths, so both are accepted; the
        // unchanged project is required in either case.
        EXPECT_TRUE(rc == RUVO_OK || rc == RUVO_ERROR_READ_FILE) << rc;
        EXPECT_EQ(snapshot(data), before) << round;
    }
}

TEST_F(ProjectFileTest, PenOfAHeadOutsideTheListsIsPassedOver) {
    // Heads 0 and 8 have a list, 9 and 255 do not. The bad ones stand between the good ones to
    // show that the load goes on behind them.
    bytes file = form({penChunk(1, 0), penChunk(2, 9), penChunk(3, 255), penChunk(4, 8)});
    ASSERT_EQ(openBytes(data, file), RUVO_OK);
    ASSERT_EQ(list(data, 0).size(), 1u);
    EXPECT_EQ(list(data, 0)[0]->power, 1);
    ASSERT_EQ(list(data, 8).size(), 1u);
    EXPECT_EQ(list(data, 8)[0]->power, 4);

    // Pens that belong nowhere do not empty the lists either.
    const bytes before = snapshot(data);
    // Loaded into the project that already took pens 1 and 4, which must still be there.
    ASSERT_EQ(openBytes(data, form({penChunk(5, 9), penChunk(6, 200)})), RUVO_OK);
    EXPECT_EQ(snapshot(data), before);
}

TEST_F(ProjectFileTest, TooManyPensFailWithoutChange) {
    const bytes before = snapshot(data);
    // One pen more than a list may hold, all for head 4. The load fails as a whole and does not
    // keep the pens up to the limit.
    std::vector<bytes> chunks(PROJECT_MAX_PENS_PER_LIST + 1, penChunk(1, 4));
    EXPECT_EQ(openBytes(data, form(chunks)), RUVO_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(snapshot(data), before);
}

TEST_F(ProjectFileTest, SwitchesChooseWhatIsTaken) {
    fillProject(data);
    ASSERT_EQ(save(data, "all.skrvp", PROJECT_SAVE_ALL), RUVO_OK);
    const bytes file = modeltest::readBytes(path("all.skrvp"));
    // The first three flags are passed to the reader, the last three say which parts must have
    // arrived in the project.
    struct switchCase {
        const char *use;
        bool skipPens, skipLayers, keepHardware;
        bool settings, pens, layers;
    };
    // In these rows the settings stay out only when skipLayers and keepHardware are both set;
    // either of them alone still takes the settings and the device blocks.
    const switchCase cases[] = {
        {"open", false, false, false, true, true, true},
        {"skipLayers alone", false, true, false, true, true, false},
        {"keepHardware alone", false, false, true, true, true, true},
        {"insert project", true, true, true, false, false, false},
        {"load hardware settings", true, false, false, true, false, true},
        {"load pens only", false, true, true, false, true, false},
    };
    for (const switchCase &c : cases) {
        SCOPED_TRACE(c.use);
        // The names are global, so those taken in the previous round would otherwise make this
        // round look successful.
        for (wxString &name : canvasLayers) name = "untouched";
        projectData *p = newProject();
        drvxProject project(nullptr);
        ASSERT_EQ(project.readProjectFile(file.data(), file.size(), "x", p, p->rootGroup, c.skipPens, c.skipLayers,
                                          c.keepHardware, false, true, false),
                  RUVO_OK);
        // Comparing two bools checks both directions: the part must arrive when expected and must
        // not when it is not.
        EXPECT_EQ(p->settings.partsCounterLimit == 42, c.settings);
        EXPECT_EQ(!block(p, DEVICE_BLOCK_VIDEO).empty(), c.settings);
        EXPECT_EQ(text(getPenName(*list(p, 0)[1])) == "Engrave", c.pens);
        EXPECT_EQ(text(canvasLayers[2]) == "Layer 2 of the test", c.layers);
    }
}

// Vector data (pens, elements, layers) read with the switches of "Load
// hardware settings" gives only the layer names.
TEST_F(ProjectFileTest, VectorDataReadAsHardwareGivesOnlyTheLayers) {
    fillProject(data);
    // Saved without the settings flag, so the file has no "PROJ" that the load could take.
    ASSERT_EQ(save(data, "payload.skrvv", PROJECT_SAVE_PENS | PROJECT_SAVE_ELEMENTS), RUVO_OK);
    projectData *p = newProject();
    for (wxString &name : canvasLayers) name.clear();
    const bytes before = snapshot(p);
    drvxProject project(nullptr);
    ASSERT_EQ(project.loadProject(wxString::FromUTF8(path("payload.skrvv").c_str()), p, p->rootGroup, true, false,
                                  false, true, true, false),
              RUVO_OK);
    EXPECT_EQ(text(canvasLayers[0]), "Layer 0 of the test");
    const bytes after = snapshot(p);
    // Only the settings part is compared, because the layer names further back in the snapshot did
    // change.
    EXPECT_EQ(bytes(after.begin(), after.begin() + sizeof(projectSettings)),
              bytes(before.begin(), before.begin() + sizeof(projectSettings)));
    // The name a new project gives this pen; "Engrave" from the file was passed over.
    EXPECT_EQ(text(getPenName(*list(p, 0)[1])), "Pen 1");
}

TEST_F(ProjectFileTest, DeviceChunksFillSlotsInFileOrderAndSettingsReleaseThem) {
    // Must come first, because a "PROJ" releases the blocks read before it.
    std::vector<bytes> chunks = {settingsChunk(1)};
    // The chunks carry no slot number: the first "SCCX" goes to slot 0, the second to slot 1 and
    // so on. This is why a save writes an empty chunk for a gap.
    for (uint8_t n = 0; n < 10; ++n) chunks.push_back(chunk("SCCX", {n, n}));
    for (uint8_t n = 0; n < 11; ++n) chunks.push_back(chunk("PRCC", {n}));
    chunks.push_back(chunk("MOC2", {1}));
    chunks.push_back(chunk("MOC2", {2}));  // one slot: the last one counts
    ASSERT_EQ(openBytes(data, form(chunks)), RUVO_OK);
    for (uint8_t head = 0; head < SKRV_HEAD_COUNT; ++head)
        EXPECT_EQ(block(data, DEVICE_BLOCK_SCANNER + head), (bytes{head, head}));
    for (uint8_t slot = 0; slot < SKRV_PROCESS_CONTROLLER_COUNT; ++slot)
        EXPECT_EQ(block(data, DEVICE_BLOCK_PROCESS + slot), bytes{slot});
    EXPECT_EQ(block(data, DEVICE_BLOCK_MOTION2), bytes{2});

    // A "PROJ" behind device chunks releases them, and the project's own.
    setBlock(data, DEVICE_BLOCK_VIDEO, {9});
    // Both the "LCTL" read just before and the video block the project had are gone afterwards.
    ASSERT_EQ(openBytes(data, form({chunk("LCTL", {1}), settingsChunk(2)})), RUVO_OK);
    for (int slot = 0; slot < DEVICE_BLOCK_COUNT; ++slot) EXPECT_TRUE(block(data, slot).empty()) << slot;

    // Without "PROJ" a device chunk replaces only its own slot.
    setBlock(data, DEVICE_BLOCK_VIDEO, {9});
    ASSERT_EQ(openBytes(data, form({chunk("ZSHT", {3})})), RUVO_OK);
    EXPECT_EQ(block(data, DEVICE_BLOCK_ZSHIFTER), bytes{3});
    EXPECT_EQ(block(data, DEVICE_BLOCK_VIDEO), bytes{9});
}

TEST_F(ProjectFileTest, UidChunkOnlyWithRestoreUids) {
    // The first four bytes of the body, big-endian, are the new counter value; the rest is zero
    // here.
    bytes euid(16, 0);
    ruvo_util_put_be32(euid.data(), 4711);
    const bytes file = form({chunk("EUID", euid)});
    entityBase::setUidCounter(100);
    drvxProject project(nullptr);
    // Same file as below but with the switches off, so the counter keeps the 100 set above.
    ASSERT_EQ(project.readProjectFile(file.data(), file.size(), "x", data, data->rootGroup, false, false, false, false,
                                      false, false),
              RUVO_OK);
    EXPECT_EQ(entityBase::getUidCounter(), 100u);
    ASSERT_EQ(openBytes(data, file), RUVO_OK);
    EXPECT_EQ(entityBase::getUidCounter(), 4711u);
}

TEST_F(ProjectFileTest, FailedSaveLeavesTheOldFile) {
    fillProject(data);
    ASSERT_EQ(save(data, "keep.skrvp", PROJECT_SAVE_ALL), RUVO_OK);
    const bytes old = modeltest::readBytes(path("keep.skrvp"));
    // Makes the new content differ from the old, or the comparison below could not tell a kept
    // file from a rewritten one.
    data->settings.partsCounterLimit = 43;
    {
        // The limit object ends with the block, before the files are read and counted.
        modeltest::fileSizeLimit limit(20000);  // the disk fills up inside "PROJ"
        EXPECT_EQ(save(data, "keep.skrvp", PROJECT_SAVE_ALL), RUVO_ERROR_WRITE_FILE);
    }
    EXPECT_EQ(modeltest::readBytes(path("keep.skrvp")), old);
    ASSERT_EQ(errorBoxes().size(), 1u);
    EXPECT_NE(errorBoxes()[0].find(path("keep.skrvp")), std::string::npos);
    // Counts what lies in the test's folder: the old file makes 1, a leftover from the failed save
    // would make it 2.
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST_F(ProjectFileTest, SaveThatCannotCreateTheFileReturns18) {
    EXPECT_EQ(save(data, "no-such-folder/x.skrvp", PROJECT_SAVE_ALL), RUVO_ERROR_CREATE_FILE);
    ASSERT_EQ(errorBoxes().size(), 1u);
    EXPECT_NE(errorBoxes()[0].find("no-such-folder/x.skrvp"), std::string::npos);
    // A folder stands where the file should go; it must be refused and stay a folder.
    std::filesystem::create_directories(path("folder.skrvp"));
    EXPECT_EQ(save(data, "folder.skrvp", PROJECT_SAVE_ALL), RUVO_ERROR_CREATE_FILE);
    EXPECT_TRUE(std::filesystem::is_directory(path("folder.skrvp")));
    // Permission bits do not stop root, so the read-only case would succeed there. The checks
    // above have already run by then.
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    ASSERT_EQ(save(data, "locked.skrvp", PROJECT_SAVE_ALL), RUVO_OK);
    const bytes old = modeltest::readBytes(path("locked.skrvp"));
    // Replaces all permission bits by owner read. The folder stays writable, so renaming a new
    // file over this one would still be possible; the save has to respect the file's own
    // permissions.
    std::filesystem::permissions(path("locked.skrvp"), std::filesystem::perms::owner_read);
    data->settings.partsCounterLimit = 44;
    EXPECT_EQ(save(data, "locked.skrvp", PROJECT_SAVE_ALL), RUVO_ERROR_CREATE_FILE);
    EXPECT_EQ(modeltest::readBytes(path("locked.skrvp")), old);
}

TEST_F(ProjectFileTest, SaveThroughALinkReplacesItsTarget) {
    ASSERT_EQ(save(data, "real.skrvp", PROJECT_SAVE_ALL), RUVO_OK);
    std::filesystem::create_symlink(path("real.skrvp"), path("link.skrvp"));
    data->settings.partsCounterLimit = 45;
    ASSERT_EQ(save(data, "link.skrvp", PROJECT_SAVE_SETTINGS), RUVO_OK);
    // A rename onto the link's own path would turn it into a regular file and leave the target
    // with its old content.
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.skrvp")));
    projectData *back = newProject();
    // Opened by its real name, not through the link, to show that the target has the new value.
    ASSERT_EQ(open(back, "real.skrvp"), RUVO_OK);
    EXPECT_EQ(back->settings.partsCounterLimit, 45);
}

TEST_F(ProjectFileTest, SaveFollowsTheCreationMaskAndKeepsAFilesPermissions) {
    // With mask 027 a file asked for with 0666 gets 0666 & ~027 = 0640.
    const mode_t oldMask = umask(027);
    ASSERT_EQ(save(data, "new.skrvp", PROJECT_SAVE_ALL), RUVO_OK);
    // The mask belongs to the whole process, so it is put back for the tests that follow.
    umask(oldMask);
    EXPECT_EQ(modeltest::permissions(path("new.skrvp")), 0640u);
    // Sets 0400 + 0200 + 0004 = 0604, a mode that neither the mask above nor the usual 022 would
    // give a new file, so finding it again means it was carried over.
    std::filesystem::permissions(path("new.skrvp"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write |
                                                        std::filesystem::perms::others_read);
    ASSERT_EQ(save(data, "new.skrvp", PROJECT_SAVE_ALL), RUVO_OK);
    EXPECT_EQ(modeltest::permissions(path("new.skrvp")), 0604u);
}

TEST_F(ProjectFileTest, SaveKeepsTheMainWindowPlaceInTheSettings) {
    // SetUp leaves this hook empty. With a main window present, a save copies the window place
    // from machine into the settings, where the file carries it.
    projectFileLinks.hasMainWindow = [] { return true; };
    data->machine.mainWindowX = 11;
    data->machine.mainWindowHeight = 666;
    ASSERT_EQ(save(data, "window.skrvp", PROJECT_SAVE_SETTINGS), RUVO_OK);
    projectData *back = newProject();
    ASSERT_EQ(open(back, "window.skrvp"), RUVO_OK);
    EXPECT_EQ(back->settings.mainWindowX, 11);
    EXPECT_EQ(back->settings.mainWindowHeight, 666);
}

// The reset of a project loads the default-settings project through this
// reader.
TEST_F(ProjectFileTest, ResetLoadsTheDefaultSettingsProject) {
    // Lives until the end of the test, so the configuration folder can be asked for both here and
    // during the reset.
    wxInitializer wx;  // the user configuration folder is the application's
    fillProject(data);
    ASSERT_EQ(save(data, "defaults", PROJECT_SAVE_SETTINGS | PROJECT_SAVE_PENS), RUVO_OK);
    const std::string defaults(joinPath(userConfigDir(), ".skrvdefault").utf8_str());
    std::filesystem::copy_file(path("defaults"), defaults, std::filesystem::copy_options::overwrite_existing);
    projectServices.loadDefaultSettings = &loadDefaultSettingsProject;
    // newProject resets without the defaults, so the values checked below can only come from the
    // explicit reset with true.
    projectData *p = newProject();
    resetProjectData(p, true, nullptr);
    // Removed before the checks, so the file does not stay in the shared home folder for later
    // tests even if a check fails.
    std::filesystem::remove(defaults);
    EXPECT_EQ(p->settings.partsCounterLimit, 42);
    EXPECT_EQ(text(getPenName(*list(p, 0)[1])), "Engrave");
}

}  // namespace

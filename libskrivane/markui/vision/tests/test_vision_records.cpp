// The fiducial definition and the camera calibration record: their chunks,
// the ".fidd" file, keypoint editing, the recognition hand-over, frame
// correction, and both records through a project save and reload.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "marking/vision/cameraCalibData.h"
#include "marking/vision/fiducialDef.h"
#include "markui/vision/tests/visionTestPictures.h"
#include "marking/vision/visionRecords.h"
#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_thread.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

using namespace visiontest;
using bytes = std::vector<uint8_t>;

namespace {

// Creates the folder on each call, so tests can run alone or in any order. An empty name gives the
// folder with a trailing slash, which the file error test uses as a prefix.
std::string outPath(const std::string &name) {
    const std::string dir = skrvtest::outDir("vision_records");
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// A file that can't be opened gives an empty vector, so callers check the size before they index
// into it.
bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is closed when it goes out of scope, so the bytes are on file before the caller loads
// it.
void writeFile(const std::string &path, const bytes &b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// Appends the highest byte first, with shifts 24, 16, 8 and 0: 0x102 becomes 00 00 01 02.
void putBe32(bytes &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// Has no range check: the four bytes from at on must lie inside b.
uint32_t be32At(const bytes &b, size_t at) { return ruvo_util_get_be32(&b[at]); }

// A definition taught on the fiducial photo placed at (100, 80).
void teach(fiducialDef &def, uint32_t flags = PRCG_MODE_PRECISE | PRCG_CORRECT_TRANSLATION | PRCG_CORRECT_ROTATION) {
    // The picture is 324 x 223 pixels, so the taught rectangle runs from (95, 75) to (429, 308),
    // five pixels clear of it on each side. The ASSERTs here leave only this helper; the calling
    // test goes on after a failure.
    const wxImage scene = fiducialScene(100, 80, 0);
    def.setFlags(flags);
    ASSERT_EQ(def.addKeypoints(scene, 95, 75, 100 + 324 + 5, 80 + 223 + 5), RUVO_OK);
    // Three is the least a recogniser can be made from; RecognitionHandOver shows that two give an
    // error.
    ASSERT_GE(def.getKeypointCount(), 3);
}

// Copies the keypoints, so they can still be compared after the definition has been edited.
std::vector<prcgKeypoint> keypointsOf(const fiducialDef &def) {
    return std::vector<prcgKeypoint>(def.getKeypoints(), def.getKeypoints() + def.getKeypointCount());
}

// Compares bit for bit without tolerance, so a round trip through a file has to be exact.
bool sameKeypoint(const prcgKeypoint &a, const prcgKeypoint &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(FiducialDefinition, EmptyChunkAndFileSizes) {
    fiducialDef def;
    bytes chunk;
    ASSERT_TRUE(def.writeChunk(&chunk));
    // An eight byte header and 28 bytes of body: seven 32 bit fields, as no keypoints and no
    // template pixels follow.
    ASSERT_EQ(chunk.size(), 36u);
    EXPECT_EQ(std::memcmp(chunk.data(), "FIDD", 4), 0);
    EXPECT_EQ(be32At(chunk, 4), 28u);
    EXPECT_EQ(be32At(chunk, 8), 1u);

    const std::string path = outPath("empty.fidd");
    ASSERT_EQ(def.saveFile(wxString::FromUTF8(path.c_str())), RUVO_OK);
    const bytes file = readFile(path);
    // Twelve bytes of form header (FORM, size, type) and the 36 byte chunk.
    ASSERT_EQ(file.size(), 48u);
    EXPECT_EQ(std::memcmp(file.data(), "FORM", 4), 0);
    // The form size counts what comes after the type: 48 - 12 = 36. The form helper further down
    // writes it the same way.
    EXPECT_EQ(be32At(file, 4), 36u);
    EXPECT_EQ(std::memcmp(file.data() + 8, "SVIS", 4), 0);
    // An empty definition is valid to load: the result is RUVO_OK with no keypoints, not an error.
    fiducialDef back;
    EXPECT_EQ(back.loadFile(wxString::FromUTF8(path.c_str())), RUVO_OK);
    EXPECT_EQ(back.getKeypointCount(), 0);
}

TEST(FiducialDefinition, TemplateGreyIsTheFramesUnsignedMean) {
    // The sums don't fit a byte and the division drops the remainder: (200 + 50 + 50) / 3 = 100
    // and (255 + 255 + 254) / 3 = 254.67, stored as 254. Signed bytes or rounding would give other
    // values.
    wxImage pixels(3, 1);
    pixels.SetRGB(0, 0, 200, 50, 50);
    pixels.SetRGB(1, 0, 255, 255, 254);
    pixels.SetRGB(2, 0, 90, 90, 90);
    fiducialDef def;
    // Too small for keypoints; the template is made all the same.
    EXPECT_EQ(def.addKeypoints(pixels, 0, 0, 3, 1), RUVO_ERROR_NO_MEMORY);
    const ruvoBinHead *t = def.getTemplateImage();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->subtype, 17);
    // Width and height are kept big-endian in the header, so they must be read through the helper
    // and not as plain integers.
    EXPECT_EQ(ruvo_util_get_be32(&t->param1), 3u);
    EXPECT_EQ(ruvo_util_get_be32(&t->param2), 1u);
    const uint8_t *g = reinterpret_cast<const uint8_t *>(t) + sizeof(ruvoBinHead);
    EXPECT_EQ(g[0], 100);
    EXPECT_EQ(g[1], 254);
    EXPECT_EQ(g[2], 90);
}

TEST(FiducialDefinition, TaughtDefinitionSurvivesFileAndProjectRoundTrips) {
    fiducialDef def;
    teach(def);
    // With detector bits set, the flag comparison in expectSame also proves that the detector is
    // carried through the file.
    EXPECT_NE(def.getFlags() & PRCG_DETECTOR_MASK, 0u);
    const std::string path = outPath("taught.fidd");
    ASSERT_EQ(def.saveFile(wxString::FromUTF8(path.c_str())), RUVO_OK);

    // Compares a loaded definition with the taught one. An ASSERT in here ends the lambda, not the
    // test around it.
    auto expectSame = [&](const fiducialDef &back) {
        EXPECT_EQ(back.getFlags(), def.getFlags());
        ASSERT_EQ(back.getKeypointCount(), def.getKeypointCount());
        for (int i = 0; i < def.getKeypointCount(); ++i)
            EXPECT_TRUE(sameKeypoint(back.getKeypoints()[i], def.getKeypoints()[i])) << i;
        const ruvoBinHead *a = def.getTemplateImage(), *b = back.getTemplateImage();
        ASSERT_NE(b, nullptr);
        // Eight bytes from param1 cover param2 as well, so width and height are compared in one
        // go.
        EXPECT_EQ(std::memcmp(&a->param1, &b->param1, 8), 0);
        // The pixels start 32 bytes into the block, behind its header. Their number comes from the
        // taught template's dataSize.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t *>(a) + 32, reinterpret_cast<const uint8_t *>(b) + 32,
                              size_t(a->dataSize)),
                  0);
    };
    fiducialDef fromFile;
    ASSERT_EQ(fromFile.loadFile(wxString::FromUTF8(path.c_str())), RUVO_OK);
    expectSame(fromFile);

    // Through the project file, with a calibration record behind it.
    projectData *project = allocProjectData();
    ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
    ASSERT_EQ(loadProjectFiducial(project, wxString::FromUTF8(path.c_str())), RUVO_OK);
    cameraCalibData *calib = ensureProjectCameraCalib(project);
    // Four different values, so that a swapped pair of sides shows up after the reload.
    calib->setCrop(10, 20, 30, 40);
    drvxProject writer(nullptr);
    bytes file;
    ASSERT_EQ(writer.writeProjectFile(project, PROJECT_SAVE_ALL, &file), RUVO_OK);
    // Both records are dropped before reading back, so what the project holds afterwards can only
    // have come from the file.
    dropProjectFiducial(project);
    dropProjectCameraCalib(project, nullptr);
    EXPECT_EQ(project->fiducial, nullptr);
    drvxProject reader(nullptr);
    reader.setDeviceProbe(false);
    ASSERT_EQ(reader.readProjectFile(file.data(), file.size(), "mem", project, project->rootGroup, false, false, false,
                                     false, false, false),
              RUVO_OK);
    ASSERT_NE(project->fiducial, nullptr);
    expectSame(*project->fiducial);
    ASSERT_NE(project->cameraCalib, nullptr);
    uint16_t l, r, t, b;
    project->cameraCalib->getCrop(&l, &r, &t, &b);
    EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{10, 20, 30, 40}));
    releaseProjectData(project);
    freeProjectData(project);
}

TEST(FiducialDefinition, FileErrorsLeaveTheDefinitionAndExtraChunksAreSkipped) {
    fiducialDef def;
    teach(def);
    // The same definition goes through each failing load below, and must still have this many
    // keypoints and its template after every one of them.
    const int count = def.getKeypointCount();
    const std::string dir = outPath("");
    EXPECT_EQ(def.loadFile(wxString::FromUTF8((dir + "missing.fidd").c_str())), RUVO_ERROR_CANNOT_OPEN_PROJECT);
    EXPECT_EQ(def.saveFile(wxString::FromUTF8((dir + "no-such-folder/x.fidd").c_str())),
              RUVO_ERROR_CANNOT_OPEN_PROJECT);

    // An empty definition gives a well-formed 36 byte chunk, from which the broken files are made
    // by changing one thing at a time.
    fiducialDef small;
    bytes chunk;
    ASSERT_TRUE(small.writeChunk(&chunk));
    struct Case {
        const char *name;
        bytes file;
        int rc;
    };
    // Wraps a body in a form header. The type must have at least four characters, as exactly four
    // are copied.
    auto form = [&](const char *type, const bytes &body) {
        bytes f{'F', 'O', 'R', 'M'};
        putBe32(f, uint32_t(body.size()));
        f.insert(f.end(), type, type + 4);
        f.insert(f.end(), body.begin(), body.end());
        return f;
    };
    bytes notForm = form("SVIS", chunk);
    std::memcpy(notForm.data(), "LIST", 4);
    bytes hostile = chunk;
    // Offset 16 is the top byte of the keypoint count, after the 8 byte header, the version field
    // and the flags. The count becomes 0x7f000000 while the chunk keeps its 36 bytes.
    hostile[16] = 0x7f;  // N far beyond the chunk
    // The error tells the stages apart: a wrong or incomplete form header, a wrong form type, and
    // a chunk that can't be read. The cut file keeps 20 of 36 bytes, so its chunk announces 28
    // bytes of body where 12 are left.
    const Case cases[] = {
        {"notform.fidd", notForm, RUVO_ERROR_NO_IFF_FILE},
        {"notsvis.fidd", form("SKRV", chunk), 1005},
        {"short.fidd", bytes{'F', 'O'}, RUVO_ERROR_NO_IFF_FILE},
        {"hostile.fidd", form("SVIS", hostile), RUVO_ERROR_READ_FILE},
        {"cut.fidd", form("SVIS", bytes(chunk.begin(), chunk.begin() + 20)), RUVO_ERROR_READ_FILE},
    };
    for (const Case &c : cases) {
        writeFile(dir + c.name, c.file);
        EXPECT_EQ(def.loadFile(wxString::FromUTF8((dir + c.name).c_str())), c.rc) << c.name;
        EXPECT_EQ(def.getKeypointCount(), count) << c.name;
        EXPECT_NE(def.getTemplateImage(), nullptr) << c.name;
    }

    // Other chunks before and after the fiducial's are passed over.
    bytes taught;
    ASSERT_TRUE(def.writeChunk(&taught));
    // Three bytes of data and no pad byte behind them: the next chunk starts at 8 + 3 = 11. A
    // reader that rounded odd sizes up to even would miss the fiducial.
    bytes body{'J', 'U', 'N', 'K'};
    putBe32(body, 3);
    body.insert(body.end(), {1, 2, 3});
    body.insert(body.end(), taught.begin(), taught.end());
    body.insert(body.end(), {'T', 'A', 'I', 'L', 0, 0, 0, 0});
    writeFile(dir + "extra.fidd", form("SVIS", body));
    fiducialDef loaded;
    ASSERT_EQ(loaded.loadFile(wxString::FromUTF8((dir + "extra.fidd").c_str())), RUVO_OK);
    EXPECT_EQ(loaded.getKeypointCount(), count);

    // A path that is not ASCII.
    const std::string utf8 = dir + "f\xc3\xbc" "r.fidd";
    ASSERT_EQ(def.saveFile(wxString::FromUTF8(utf8.c_str())), RUVO_OK);
    // Checks the name on disk itself. A save and a load that garbled the name in the same way
    // would still agree with each other.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(utf8)));
    fiducialDef again;
    EXPECT_EQ(again.loadFile(wxString::FromUTF8(utf8.c_str())), RUVO_OK);
    EXPECT_EQ(again.getKeypointCount(), count);
}

TEST(FiducialDefinition, HostileChunksAreRefusedAndTheProjectKeepsNoFiducial) {
    // Builds a chunk body without its eight byte header, which is what readChunk takes. At most
    // four zeroed keypoints of 28 bytes are really written, so a huge n stays a mere claim and
    // needs no huge buffer.
    auto chunkBody = [](uint32_t n, uint32_t w, uint32_t h, size_t pixels) {
        bytes b;
        putBe32(b, 1);
        putBe32(b, 0x102);
        putBe32(b, n);
        b.resize(b.size() + size_t(std::min<uint32_t>(n, 4)) * 28);
        putBe32(b, 0);
        putBe32(b, 0);
        putBe32(b, w);
        putBe32(b, h);
        b.resize(b.size() + pixels, 7);
        return b;
    };
    // The sizes are chosen to slip through careless arithmetic. 0x0924924A * 28 is 2^32 + 24,
    // which wraps to 24 and would seem to fit in the 112 bytes present; 65536 * 65536 wraps to 0.
    // The 8193 x 1 template has its pixels in full, so only the limit on the side can refuse it.
    struct Case {
        const char *name;
        bytes body;
        bool taken;
    } cases[] = {
        {"fits", chunkBody(2, 4, 3, 12), true},
        {"count overflows 32 bits", chunkBody(0x0924924A, 1, 1, 1), false},
        {"count past the end", chunkBody(5, 0, 0, 0), false},
        {"template past the end", chunkBody(0, 100, 100, 50), false},
        {"side above 8192", chunkBody(0, 8193, 1, 8193), false},
        {"product overflows 32 bits", chunkBody(0, 65536, 65536, 16), false},
        {"too short", bytes{0, 0, 0, 1}, false},
    };
    for (const Case &c : cases) {
        fiducialDef def;
        // Returns the number of bytes used, or a negative value if the chunk is refused. The
        // accepted body is 12 + 2 * 28 + 16 + 12 = 96 bytes and has to be used up entirely.
        const long used = def.readChunk(c.body.data(), c.body.size());
        EXPECT_EQ(used >= 0, c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(size_t(used), c.body.size()) << c.name;
            EXPECT_EQ(def.getKeypointCount(), 2) << c.name;
            EXPECT_EQ(def.getFlags(), 0x102u) << c.name;
        }
    }
    // In a project file the refused chunk leaves the project without one.
    projectData *project = allocProjectData();
    ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
    // The project takes over the definition, so the test doesn't delete it.
    setProjectFiducial(project, new fiducialDef);
    drvxProject writer(nullptr);
    bytes file;
    ASSERT_EQ(writer.writeProjectFile(project, PROJECT_SAVE_SETTINGS, &file), RUVO_OK);
    // Starts behind the twelve byte form header and steps from chunk to chunk by 8 plus the
    // chunk's size, without padding, until FIDD is found.
    size_t at = 12;
    while (at + 8 <= file.size() && std::memcmp(&file[at], "FIDD", 4) != 0) at += 8 + be32At(file, at + 4);
    // Tells a chunk that was found from a walk that ran off the end; without it the next line
    // could write outside the vector.
    ASSERT_LT(at + 8, file.size());
    file[at + 8 + 8] = 0x7f;  // its keypoint count
    drvxProject reader(nullptr);
    reader.setDeviceProbe(false);
    // A refused fiducial chunk doesn't fail the load of the project as a whole.
    ASSERT_EQ(reader.readProjectFile(file.data(), file.size(), "mem", project, project->rootGroup, false, false, false,
                                     false, true, false),
              RUVO_OK);
    // The project still held the definition set above when the load began, so the load has to
    // remove it and not just skip the bad chunk.
    EXPECT_EQ(project->fiducial, nullptr);
    releaseProjectData(project);
    freeProjectData(project);
}

TEST(FiducialDefinition, DeleteAndUndoKeepOnlyTheLastDeletion) {
    fiducialDef def;
    teach(def);
    // Keep three keypoints to follow them by value.
    while (def.getKeypointCount() > 3) def.deleteKeypoint(3);
    // The loop deletes index 3 again and again, so the first three keypoints stay in their old
    // order. The undo record left by its last round is replaced by the next deletion.
    const std::vector<prcgKeypoint> three = keypointsOf(def);
    def.deleteKeypoint(0);
    EXPECT_EQ(def.getKeypointCount(), 2);
    // Undo appends the keypoint at the end instead of putting it back in its place: k0 k1 k2
    // becomes k1 k2 after the deletion and k1 k2 k0 after the undo. Indices held from before are
    // therefore no longer valid.
    ASSERT_TRUE(def.undoDeleteKeypoint());
    std::vector<prcgKeypoint> now = keypointsOf(def);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_TRUE(sameKeypoint(now[0], three[1]));
    EXPECT_TRUE(sameKeypoint(now[1], three[2]));
    EXPECT_TRUE(sameKeypoint(now[2], three[0]));
    // The record holds one deletion and is used up by the undo.
    EXPECT_FALSE(def.undoDeleteKeypoint());

    // With three keypoints the valid indices are 0 to 2; -1 and 3 are ignored, just outside either
    // end.
    def.deleteKeypoint(-1);
    def.deleteKeypoint(3);
    EXPECT_EQ(def.getKeypointCount(), 3);

    // More keypoints after a deletion drop the undo record.
    def.deleteKeypoint(1);
    const int before = def.getKeypointCount();
    ASSERT_EQ(def.addKeypoints(fiducialScene(100, 80, 0), 95, 75, 300, 250), RUVO_OK);
    const int after = def.getKeypointCount();
    EXPECT_GT(after, before);
    // The count is checked along with the return value: a stale record would bring the deleted
    // keypoint back and raise it by one.
    EXPECT_FALSE(def.undoDeleteKeypoint());
    EXPECT_EQ(def.getKeypointCount(), after);
}

TEST(FiducialDefinition, RecognitionHandOver) {
    fiducialDef def;
    teach(def);
    // The fiducial is 12 pixels further right and 7 further up than taught, which is the shift
    // expected in the result.
    Block frame = rgbBlock(fiducialScene(100 + 12, 80 - 7, 0));
    // Without a pending request a frame is turned away, even though the fiducial is in it.
    EXPECT_EQ(def.recognise(frame.get()), RUVO_ERROR_UNDEFINED);

    // A waiter without image: the "camera" serves it from another thread.
    std::atomic<bool> served{false};
    // Stands in for the camera: it polls until getResult has posted its request, since a frame
    // offered earlier would be refused as above.
    std::thread camera([&] {
        while (!def.isRequested()) ruvo_thread_sleep(1);
        // A missing frame is reported as an error but doesn't use up the request, so the next good
        // frame can still serve it.
        EXPECT_EQ(def.recognise(nullptr), RUVO_ERROR_NO_MEMORY);
        EXPECT_TRUE(def.isRequested());
        EXPECT_EQ(def.recognise(frame.get()), RUVO_OK);
        served = true;
    });
    prcgResult result{};
    // With no frame given, getResult posts a request and blocks for up to 30 seconds. Its return
    // value only says that the call went through; whether the fiducial was found is in
    // result.status.
    EXPECT_EQ(def.getResult(&result, nullptr, 30000), RUVO_OK);
    camera.join();
    EXPECT_TRUE(served);
    ASSERT_EQ(result.status, RUVO_OK);
    EXPECT_NEAR(result.dx, 12.0, 0.5);
    EXPECT_NEAR(result.dy, -7.0, 0.5);
    EXPECT_NEAR(result.angle, 0.0, 0.2);

    // Nobody serves: the 100 ms wait ends with status 11 and the request is
    // gone.
    EXPECT_EQ(def.getResult(&result, nullptr, 100), RUVO_OK);
    EXPECT_EQ(result.status, RUVO_ERROR_NO_MEMORY);
    EXPECT_FALSE(def.isRequested());

    // Two keypoints make no recogniser: {0, 0, 0, 11}, and the waiter returns.
    while (def.getKeypointCount() > 2) def.deleteKeypoint(0);
    // Drops the recogniser made for the earlier request, so that the next one has to be made from
    // the two keypoints left.
    def.releaseRecogniser();
    std::thread camera2([&] {
        while (!def.isRequested()) ruvo_thread_sleep(1);
        def.recognise(frame.get());
    });
    // Filled with nonzero values, so the zeros expected below must have been written by the failed
    // recognition.
    result = prcgResult{1, 2, 3, 4};
    EXPECT_EQ(def.getResult(&result, nullptr, 30000), RUVO_OK);
    camera2.join();
    EXPECT_EQ(result.dx, 0.f);
    EXPECT_EQ(result.dy, 0.f);
    EXPECT_EQ(result.angle, 0.f);
    EXPECT_EQ(result.status, RUVO_ERROR_NO_MEMORY);
}

// The project's definition replaced and dropped while a request for it
// waits in another thread: the waiter keeps a definition that is still
// alive, gets its bounded answer, and the camera finds nothing to serve.
TEST(FiducialDefinition, ReplacedAndDroppedWhileARequestWaits) {
    projectData *project = allocProjectData();
    ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
    // The test keeps its own pointer to watch the request after the project has taken over the
    // definition. It may be used only while the requester is still waiting.
    auto *waited = new fiducialDef;
    teach(*waited);
    setProjectFiducial(project, waited);
    // Preset to values that differ from the expected answer, so a result that was never written
    // would be noticed.
    prcgResult result{1, 2, 3, 1};
    // A plain bool is enough, as it is read only after the requester has been joined.
    bool asked = false;
    std::thread requester([&] { asked = requestProjectFiducial(project, &result); });
    while (!waited->isRequested()) ruvo_thread_sleep(1);

    // Another definition while the first is waited on: it cannot be waited
    // on at the same time, and the first stays alive for its waiter.
    setProjectFiducial(project, new fiducialDef);
    prcgResult other{};
    EXPECT_FALSE(requestProjectFiducial(project, &other));
    // The project has already let go of this definition; it is the waiting request that keeps it
    // alive for this call.
    EXPECT_TRUE(waited->isRequested());
    dropProjectFiducial(project);
    EXPECT_EQ(project->fiducial, nullptr);
    Block frame = rgbBlock(fiducialScene(100, 80, 0));
    // A project without a definition answers in the same way as a definition that nobody waits on.
    EXPECT_EQ(recogniseProjectFiducial(project, frame.get()), RUVO_ERROR_UNDEFINED);

    requester.join();
    EXPECT_TRUE(asked);
    EXPECT_EQ(result.status, RUVO_ERROR_NO_MEMORY);
    EXPECT_EQ(result.dx, 0.f);
    releaseProjectData(project);
    freeProjectData(project);
}

TEST(FiducialDefinition, FoundWhenShiftedAndTurned) {
    fiducialDef def;
    teach(def);
    Block frame = rgbBlock(fiducialScene(100 + 20, 80 + 15, 4.0));
    prcgResult result{};
    // With a frame given, the recognition runs on it directly and needs no second thread to serve
    // it.
    EXPECT_EQ(def.getResult(&result, frame.get()), RUVO_OK);
    ASSERT_EQ(result.status, RUVO_OK);
    std::printf("shift (%.2f, %.2f) turn %.2f\n", result.dx, result.dy, result.angle);
    // The result maps template pixels onto the frame: turned about the
    // template's origin by -angle (y grows downwards), then moved by dx, dy.
    // The fiducial's centre lands where it was placed.
    EXPECT_NEAR(result.angle, 4.0, 0.3);
    // The turn is about the template's origin, not the fiducial's centre, so dx and dy aren't
    // simply 20 and 15. For the centre (262, 191.5) and exactly 4 degrees the turn gives about
    // (274.7, 172.8), and dx = 7.3, dy = 33.7 are needed to reach (282, 206.5).
    const double a = -result.angle * M_PI / 180.0;
    const double cx = 100 + 324 / 2.0, cy = 80 + 223 / 2.0;
    EXPECT_NEAR(std::cos(a) * cx - std::sin(a) * cy + result.dx, cx + 20, 1.5);
    EXPECT_NEAR(std::sin(a) * cx + std::cos(a) * cy + result.dy, cy + 15, 1.5);

    // The output correction built from it moves the taught centre onto the
    // found one: a 40 x 30 mm view with its top-left corner at (-20, 15).
    drvx_matrix m;
    fiducialCorrectionMatrix(result, -20, 15, 40, 30, 640, 480, &m);
    // 0.0625 mm per pixel. The height gives the same value, 30 / 480, so one factor serves both
    // axes.
    const double mmPerPixel = 40.0 / 640;
    // Image y grows downwards and output y upwards, hence the minus: the centre (262, 191.5) lies
    // at (-3.625, 3.031) mm, and the found one at (-2.375, 2.094) mm.
    const drvx_point taught{-20 + cx * mmPerPixel, 15 - cy * mmPerPixel, 0, 0};
    const drvx_point found{-20 + (cx + 20) * mmPerPixel, 15 - (cy + 15) * mmPerPixel, 0, 0};
    drvx_point moved{};
    drvx_matrix_multiply_point(&m, &taught, &moved);
    std::printf("taught centre lands %.4f mm from the found one\n", std::hypot(moved.x - found.x, moved.y - found.y));
    // 0.05 mm is 0.8 of a pixel at this scale.
    EXPECT_NEAR(moved.x, found.x, 0.05);
    EXPECT_NEAR(moved.y, found.y, 0.05);
}

TEST(CameraCalibration, ChunkLayout) {
    cameraCalibData calib;
    EXPECT_FALSE(calib.isSet());
    bytes chunk;
    ASSERT_TRUE(calib.writeChunk(&chunk));
    ASSERT_EQ(chunk.size(), 232u);
    EXPECT_EQ(std::memcmp(chunk.data(), "CCDT", 4), 0);
    EXPECT_EQ(be32At(chunk, 4), 224u);
    EXPECT_EQ(be32At(chunk, 8), 4u);
    // Apart from the leading field, a fresh record is written as zeros. The ASSERT stops at the
    // first byte that differs.
    for (size_t i = 12; i < 232; ++i) ASSERT_EQ(chunk[i], 0) << i;

    calib.setCrop(10, 20, 30, 40);
    EXPECT_TRUE(calib.isSet());
    chunk.clear();
    ASSERT_TRUE(calib.writeChunk(&chunk));
    // The crop isn't stored in the order of setCrop: top and bottom (30, 40) come first, and left
    // and right (10, 20) follow after a gap of four bytes, each as a big-endian 16 bit value.
    EXPECT_EQ(bytes(chunk.begin() + 220, chunk.begin() + 224), (bytes{0x00, 0x1E, 0x00, 0x28}));
    EXPECT_EQ(bytes(chunk.begin() + 228, chunk.begin() + 232), (bytes{0x00, 0x0A, 0x00, 0x14}));
    cameraCalibData back;
    // readChunk takes the body without the eight byte header and returns the number of bytes it
    // used.
    EXPECT_EQ(back.readChunk(chunk.data() + 8, 224), 224);
    uint16_t l, r, t, b;
    back.getCrop(&l, &r, &t, &b);
    EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{10, 20, 30, 40}));

    // Short and long chunks: what is missing stays zero, the rest is left.
    bytes body(300, 0xAB);
    cameraCalibData shortOne, longOne, tooShort;
    // The four byte field at the start of the body isn't part of the record, so 100 bytes fill
    // record bytes 0 to 95 and byte 96 is the first to stay zero.
    EXPECT_EQ(shortOne.readChunk(body.data(), 100), 100);
    const uint8_t *rec = reinterpret_cast<const uint8_t *>(&shortOne.record());
    EXPECT_EQ(rec[95], 0xAB);
    EXPECT_EQ(rec[96], 0);
    EXPECT_EQ(rec[219], 0);
    // Reads its 224 bytes and leaves the other 76. The leading field is 0xABABABAB here and not 4,
    // and the chunk is accepted all the same.
    EXPECT_EQ(longOne.readChunk(body.data(), 300), 224);
    // Three bytes don't even hold the leading field.
    EXPECT_EQ(tooShort.readChunk(body.data(), 3), -1);
    EXPECT_TRUE(longOne.isSet());
}

TEST(CameraCalibration, ResizeImageBlock) {
    const uint8_t grey[] = {10, 200};
    Block g = greyBlock(2, 1, grey);
    // The size stays the same, so this shows the conversion alone: each grey value is repeated for
    // red, green and blue. The returned block is new and belongs to the caller.
    Block rgb(resizeImageBlock(g.get(), 2, 1));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->subtype, 1);
    EXPECT_EQ(ruvo_util_get_be32(&rgb->param3), 24u);
    const uint8_t *p = pixels(rgb.get());
    EXPECT_EQ(bytes(p, p + 6), (bytes{10, 10, 10, 200, 200, 200}));
    Block other = greyBlock(2, 1, grey, 18);
    EXPECT_EQ(resizeImageBlock(other.get(), 2, 1), nullptr);
    // A header announcing more pixels than the block holds.
    ruvo_util_put_be32(&g->param1, 4000);
    // The header now claims 4000 pixels in a row while the block holds two. The result must be
    // null, not a read past the end of the block.
    EXPECT_EQ(resizeImageBlock(g.get(), 2, 1), nullptr);
}

TEST(CameraCalibration, CalibratesAndCorrectsFramesWarningOncePerRecord) {
    // Has to exist before the first call that may warn, so that no message is missed.
    skrvtest::MessageBoxRecorder boxes;
    wxImage board = loadPicture("opencv/left01.jpg");
    ASSERT_TRUE(board.IsOk());
    Block picture = rgbBlock(board);
    cameraCalibData calib;
    Block plain = rgbBlock(board);
    // Without a calibration the frame comes back as the same pointer.
    EXPECT_EQ(calib.applyToImage(plain.get()), plain.get());

    // The board has no 5 x 5 grid of corners. The failed attempt must leave the record
    // uncalibrated, so that the proper one can follow.
    EXPECT_FALSE(calib.calibrate(picture.get(), 5, 5));
    EXPECT_FALSE(calib.isCalibrated());
    ASSERT_TRUE(calib.calibrate(picture.get(), 9, 6));
    uint32_t count = 0;
    EXPECT_NE(calib.getCorners(&count), nullptr);
    // One corner for each grid point: 9 * 6 = 54.
    EXPECT_EQ(count, 54u);
    EXPECT_TRUE(calib.isSet());

    Block same = rgbBlock(board);
    ruvoBinHead *corrected = calib.applyToImage(same.get());
    // A frame of the calibration picture's size is corrected in place. Callers have to compare
    // pointers to know whether they got a second block to release.
    EXPECT_EQ(corrected, same.get());

    // Frames come from the camera thread; the warning box is the GUI
    // thread's.
    const wxImage big = board.Scale(1280, 960);
    for (int round = 0; round < 2; ++round) {
        Block frame = rgbBlock(big);
        ruvoBinHead *out = nullptr;
        // Joined at once, so out and frame, both captured by reference, outlive the thread and are
        // not read while it runs.
        std::thread camera([&] { out = calib.applyToImage(frame.get()); });
        camera.join();
        ASSERT_NE(out, nullptr);
        // A frame of another size gives a new block in the calibration picture's 640 x 480. It
        // must be released here, while the frame itself still belongs to its Block.
        ASSERT_NE(out, frame.get());
        EXPECT_EQ(ruvo_util_get_be32(&out->param1), 640u);
        EXPECT_EQ(ruvo_util_get_be32(&out->param2), 480u);
        ruvo_util_release_bin_data(out);
    }
    // The warning raised in the camera thread reaches the GUI thread through its event queue, so
    // the events have to be run before the calls are counted.
    skrvtest::drainEvents(300);
    size_t warnings = 0;
    for (const ruvoMessageBoxCall &call : boxes.calls())
        if (call.message.Contains("resolution differs")) {
            ++warnings;
            EXPECT_TRUE(call.inGuiThread);
        }
    // Two frames of the wrong size, one warning: the record remembers that it has warned.
    // Otherwise each camera frame would bring up another box.
    EXPECT_EQ(warnings, 1u);
}

// A project load (an undo step restores one the same way) replaces both
// records while the camera thread works on every frame with them: the thread
// sees the old record or the new one, never one being swapped or released.
TEST(CameraCalibration, ProjectLoadsWhileTheCameraThreadUsesTheRecords) {
    projectData *project = allocProjectData();
    ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
    // An untaught definition: the swap is what counts, not the keypoints.
    auto *fiducial = new fiducialDef;
    const uint32_t flags = PRCG_MODE_PRECISE | PRCG_CORRECT_TRANSLATION;
    fiducial->setFlags(flags);
    setProjectFiducial(project, fiducial);  // released by the first load
    ensureProjectCameraCalib(project)->setCrop(10, 20, 30, 40);
    bytes file;
    drvxProject writer(nullptr);
    ASSERT_EQ(writer.writeProjectFile(project, PROJECT_SAVE_ALL, &file), RUVO_OK);

    std::atomic<bool> stop{false};
    // Counts finished rounds, so the test knows that the camera thread was at work before the
    // first load and after the last.
    std::atomic<int> frames{0};
    std::thread camera([&] {
        while (!stop) {
            // An uncalibrated record hands the frame back as it is.
            EXPECT_EQ(correctProjectFrame(project, nullptr, nullptr), nullptr);
            projectFiducialRequested(project);
            ++frames;
        }
    });
    while (frames == 0) ruvo_thread_sleep(1);
    // Each load replaces both records while the other thread keeps asking for them; many rounds
    // give the two threads many chances to meet in the middle of a swap.
    for (int load = 0; load < 200; ++load) {
        drvxProject reader(nullptr);
        reader.setDeviceProbe(false);
        ASSERT_EQ(reader.readProjectFile(file.data(), file.size(), "mem", project, project->rootGroup, false, false,
                                         false, false, false, false),
                  RUVO_OK);
    }
    // One round may already have been under way when the count was read. Waiting for two more
    // makes sure that at least one ran entirely after the last load.
    const int seen = frames;
    while (frames < seen + 2) ruvo_thread_sleep(1);
    stop = true;
    camera.join();

    // The records are read through the plain pointers only now that the camera thread has been
    // joined.
    ASSERT_NE(project->fiducial, nullptr);
    EXPECT_EQ(project->fiducial->getFlags(), flags);
    ASSERT_NE(project->cameraCalib, nullptr);
    uint16_t l, r, t, b;
    project->cameraCalib->getCrop(&l, &r, &t, &b);
    EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{10, 20, 30, 40}));
    releaseProjectData(project);
    freeProjectData(project);
}

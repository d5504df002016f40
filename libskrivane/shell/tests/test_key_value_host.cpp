// A host thread creates and changes elements by keys while the engine runs
// its own GUI thread: the plug-in elements are made in the GUI thread, the
// host gets their uids, and a saved and reloaded project shows them again.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "model/elements/entityGroup.h"
#include "model/files/drvxProject.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "shell/startup/engine_lifecycle.h"
#include "skrivane.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Drives the key/value calls from a separate host thread and checks their effect inside the
// engine's own thread. The suite starts the engine once and loads the plug-ins there; before each
// test the project is emptied and the event list cleared. A test makes elements through
// inHostThread, keeps the uids it is given, and then looks the elements up with runInEngineThread.
// Two tests also save the project, clear it and load it again, and then compare records or
// outlines with copies taken before the save. The event callback and the tests share the thread
// list under eventLock.
std::thread::id guiThread;
std::mutex eventLock;
// One entry for each new-element event, holding the thread that delivered it. The callback and the
// test body run in different threads, so every access takes eventLock.
std::vector<std::thread::id> newElementThreads;

// Runs in whichever thread raises the event, so the id it stores is the thread that made the
// element. Other result codes return before the lock is taken.
void onResult(int code, int, int, int, int, double, void *, void *) {
    if (code != SKRV_EVENT_ELEMENT_NEW) return;
    std::lock_guard<std::mutex> lock(eventLock);
    newElementThreads.push_back(std::this_thread::get_id());
}

// Runs fn in a thread of its own and waits for it at most limit. An exception from fn is kept by
// the packaged task and comes out of done.get() in the calling thread. An ASSERT that fails inside
// fn only leaves fn, so callers must check again what they need afterwards.
template <typename F>
void inHostThread(F fn, std::chrono::seconds limit = 60s) {
    // Shared ownership keeps the task alive for the detached thread, which holds its own copy of
    // the pointer.
    auto task = std::make_shared<std::packaged_task<void()>>(fn);
    std::future<void> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    // On a timeout the process ends instead of the test returning. The callers' lambdas refer to
    // local variables, and a thread still running would go on writing to them after they are gone.
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "host thread did not finish: deadlock";
        // _exit skips the normal flushing of stdio, so without this line the failure message could
        // be lost.
        std::fflush(nullptr);
        _exit(3);
    }
    done.get();
}

// Gives the record as the element's plug-in saves it, or an empty vector for a null element or one
// without a library. The tests call it in the engine thread, where the elements are used.
std::vector<uint8_t> saved(entityBase *e) {
    std::vector<uint8_t> data;
    if (e && e->library) e->library->getSaveData(e, &data);
    return data;
}

class KeyValueHostTest : public ::testing::Test {
  protected:
    // Starts the engine once for all tests of the suite. HOME and XDG_CONFIG_HOME are replaced
    // before the start, so that settings looked up through them lie in the test's output directory
    // and not in the user's.
    static void SetUpTestSuite() {
        const fs::path home = fs::path(skrvtest::outDir("key_value_host")) / "home";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        int count = 0;
        // The arguments after count are key/value pairs ended by NULL, and a successful start
        // returns 1. The callback is given here so that it is in place before any element is made.
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "InitResCallback2", &onResult, NULL), 1);
        // The check after this block reads guiThread without a lock, so it relies on
        // runInEngineThread returning only after the lambda has run.
        runInEngineThread([] {
            guiThread = std::this_thread::get_id();
            createElementPluginLists(projectDataPtr, engineInitPtr, wxString::FromUTF8(STANDIN_LIB_DIR));
        });
        // If the engine shared the test's thread, comparing event threads with guiThread would
        // prove nothing.
        ASSERT_NE(guiThread, std::this_thread::get_id());
    }
    static void TearDownTestSuite() {
        // Elements go before the libraries that own their instances.
        clearProject();
        // Needs the engine thread, so it has to come before skrv_exit_if.
        runInEngineThread([] { releaseElementPluginLists(); });
        skrv_exit_if();
    }
    // Empties the project in the engine thread with the entity mutex held. The selection forgets
    // its elements before the root group removes them, so it is not left pointing at elements that
    // are gone. Tests also call it between saving and loading.
    static void clearProject() {
        runInEngineThread([] {
            ruvoMutexLocker lock(projectDataPtr->entityMutex);
            projectDataPtr->selectionGroup->forgetChildren();
            projectDataPtr->rootGroup->removeAllChildren(true);
        });
    }
    // The project is cleared before eventLock is taken. A new-element event delivered meanwhile in
    // the engine thread would wait for that lock while this thread waits for the engine.
    void SetUp() override {
        ASSERT_EQ(skrv_is_active(), 1);
        clearProject();
        std::lock_guard<std::mutex> lock(eventLock);
        newElementThreads.clear();
    }
};

// Lengths given by keys are thousandths of the output's unit: X 20000 comes out as 20.0. The
// records and outlines are taken before the save and compared after the reload, for each uid.
TEST_F(KeyValueHostTest, AHostCreatesSavesAndReloadsElementsByKeys) {
    unsigned rect = 0, circle = 0, poly = 0;
    inHostThread([&] {
        EXPECT_EQ(skrv_create_element(&rect, "PriRectangle", 0, "X", -10000, "Y", -5000, "X", 10000, "Y", 5000, NULL),
                  RUVO_OK);
        EXPECT_EQ(skrv_create_element(&circle, "PriCircle", 0, "X", 20000, "Radius", 7500, NULL), RUVO_OK);
        // X and Y do not alternate here. Three of each are given, and the call must accept them in
        // this order.
        EXPECT_EQ(
            skrv_create_element(&poly, "PriPolygon", 0, "X", 0, "Y", 0, "X", 30000, "X", 0, "Y", 0, "Y", 40000, NULL),
            RUVO_OK);
        unsigned count = 0;
        EXPECT_EQ(skrv_modify_element(int(circle), &count, "Radius", 5000, NULL), RUVO_OK);
        int uid = 0;
        // The index counts from 0 in order of creation, so 2 names the third element, the polygon.
        EXPECT_EQ(skrv_list_element_uids(2, &uid), RUVO_OK);
        EXPECT_EQ(unsigned(uid), poly);
        // Pens too, from the host's thread.
        int pen = -1, penCount = 0;
        EXPECT_EQ(skrv_create_pen(0, &pen, &penCount, "Name", "Host pen", "Power", 77, NULL), RUVO_OK);
        char name[32];
        EXPECT_EQ(skrv_get_pen_name_utf8(0, unsigned(pen), name, sizeof name), RUVO_OK);
        EXPECT_STREQ(name, "Host pen");
    });
    // Checked again in the test's own thread, because a failed EXPECT in the host thread does not
    // stop the test and the lookups below need real uids.
    ASSERT_NE(rect, 0u);
    ASSERT_NE(circle, 0u);
    ASSERT_NE(poly, 0u);
    {
        std::lock_guard<std::mutex> lock(eventLock);
        // Three creates give three events; the modify and the pen add none. Reading the list right
        // after the host thread has ended relies on the events being delivered before the create
        // calls return.
        ASSERT_EQ(newElementThreads.size(), 3u);
        for (const std::thread::id &t : newElementThreads) EXPECT_EQ(t, guiThread);
    }

    const fs::path file = fs::path(skrvtest::outDir("key_value_host")) / "by_keys.skrv";
    // Filled in the order rect, circle, poly, so index 1 is the circle. These are copies, since
    // clearProject removes the elements before the comparison.
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::vector<double>> outlines;
    runInEngineThread([&] {
        entityGroup *root = projectDataPtr->rootGroup;
        for (unsigned uid : {rect, circle, poly}) {
            entityBase *e = root->findByUid(uid, false);
            ASSERT_NE(e, nullptr);
            records.push_back(saved(e));
            ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
            std::vector<double> xy;
            // Two numbers for each point: point i lies at 2 * i and 2 * i + 1, which is how the
            // comparison after the reload reads them.
            for (uint32_t i = 0; i < e->pointCount; ++i) {
                xy.push_back(e->output[i].x);
                xy.push_back(e->output[i].y);
            }
            outlines.push_back(xy);
        }
        drvxProject writer(engineInitPtr);
        ASSERT_EQ(writer.saveProject(wxString::FromUTF8(file.string()), projectDataPtr, PROJECT_SAVE_ALL), RUVO_OK);
    });
    // A failed ASSERT inside the lambda leaves only the lambda. This check ends the test in that
    // case, before outlines[1] is read.
    ASSERT_EQ(records.size(), 3u);
    // The circle has the radius of the modify (5 mm around (20, 0)).
    for (size_t i = 0; i + 1 < outlines[1].size(); i += 2)
        EXPECT_NEAR(std::hypot(outlines[1][i] - 20.0, outlines[1][i + 1]), 5.0, 1e-3);

    // With the tree empty, whatever is found next must have come from the file.
    clearProject();
    runInEngineThread([&] {
        drvxProject reader(engineInitPtr);
        ASSERT_EQ(reader.loadProject(wxString::FromUTF8(file.string()), projectDataPtr, projectDataPtr->rootGroup,
                                     false, false, false, false, false, true),
                  RUVO_OK);
        entityGroup *root = projectDataPtr->rootGroup;
        ASSERT_EQ(root->children.size(), 3u);
        // Moves in step with the uid loop, so records[k] and outlines[k] belong to the element
        // being looked up.
        size_t k = 0;
        for (unsigned uid : {rect, circle, poly}) {
            entityBase *e = root->findByUid(uid, false);
            ASSERT_NE(e, nullptr) << uid;
            EXPECT_EQ(saved(e), records[k]) << uid;
            ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
            // Also guards the loop below: with equal sizes, the index 2 * i + 1 stays inside the
            // stored outline.
            ASSERT_EQ(size_t(e->pointCount) * 2, outlines[k].size()) << uid;
            for (uint32_t i = 0; i < e->pointCount; ++i) {
                EXPECT_NEAR(e->output[i].x, outlines[k][2 * i], 1e-9);
                EXPECT_NEAR(e->output[i].y, outlines[k][2 * i + 1], 1e-9);
            }
            ++k;
        }
    });
}

TEST_F(KeyValueHostTest, AHostHatchesACircleAndReadsTheHatchBack) {
    unsigned circle = 0, hatch = 0;
    int distance = 0, count = 0, length = 0;
    char style[128] = "";
    inHostThread([&] {
        ASSERT_EQ(skrv_create_element(&circle, "PriCircle", 0, "Radius", 5000, NULL), RUVO_OK);
        // The argument after the kind is the uid of the element to hatch; the elements created at
        // the top level pass 0 there.
        ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(circle), "Distance", 500, "Style", "zigzag", NULL),
                  RUVO_OK);
        // For the getter each key is followed by the address that receives its value, and NULL
        // ends the list.
        EXPECT_EQ(skrv_get_element_value(int(hatch), &count, "Distance", &distance, "Style", style, "RawStructLen",
                                         &length, NULL),
                  RUVO_OK);
    });
    EXPECT_EQ(distance, 500);
    EXPECT_STREQ(style, "zigzag");
    EXPECT_EQ(length, 96);
    // Made in the GUI thread, under the circle.
    runInEngineThread([&] {
        // The hatch hangs under the circle and not directly under the root, so the search from the
        // root has to go below the first level.
        entityBase *e = projectDataPtr->rootGroup->findByUid(hatch, false);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, ENTITY_TYPE_ADDITIONAL);
        ASSERT_NE(e->parent, nullptr);
        EXPECT_EQ(e->parent->uid, circle);
        EXPECT_GT(e->pointCount, 0u);
    });
}

// What a host reads back of one job: the getters' values and every
// element's saved record, by uid.
struct jobReadBack {
    // Empty at the start, so they are valid strings for the comparisons even if a getter has
    // written nothing.
    char text[201] = "", utf8[201] = "", barcodeText[201] = "", hatchStyle[128] = "";
    int height = 0, textLength = 0, barcodeLength = 0, distance = 0, angle = 0, hatchLength = 0;
    // "RawStruct" gets a bare pointer without a size, so each buffer must hold the whole record;
    // the test compares these lengths with "RawStructLen". The zero fill also makes bytes the
    // getter leaves alone equal in both read-backs.
    std::vector<uint8_t> textRaw = std::vector<uint8_t>(1376), barcodeRaw = std::vector<uint8_t>(13388),
                         hatchRaw = std::vector<uint8_t>(96);
    // In the order of the test's uids list.
    std::vector<std::vector<uint8_t>> records;
};

// Makes six kinds of element, reads them back, saves, clears, loads, and reads them again. The
// second read-back has to equal the first.
TEST_F(KeyValueHostTest, AJobBuiltByKeysComesBackFromItsProjectFileKeyForKey) {
    unsigned text = 0, barcode = 0, delay = 0, circle = 0, hatch = 0, shifter = 0;
    inHostThread([&] {
        // "FontStyle" appears twice because it carries two things, a style number and a
        // fixed-width bit. Together they give the style word 0x09000001 checked below.
        ASSERT_EQ(skrv_create_element(&text, "PriText", 0, "Text", "Lot 42", "Height", 5000000, "FontStyle",
                                      "timesBold", "FontStyle", "fixedChar", "Align", "centre", "X", -20000, NULL),
                  RUVO_OK);
        // The second X and Y give the opposite corner. X 10000 and 30000 are stored as a width of
        // 20000, Y 0 and 20000 as a height of 20000.
        ASSERT_EQ(skrv_create_element(&barcode, "PriBarcode", 0, "Symbology", 58, "X", 10000, "X", 30000, "Y", 0, "Y",
                                      20000, "Text", "SN-0001", "Flags", "square", NULL),
                  RUVO_OK);
        ASSERT_EQ(skrv_create_element(&delay, "PriDelay", 0, "Delay", 250, "HeadNum", 0, NULL), RUVO_OK);
        ASSERT_EQ(skrv_create_element(&circle, "PriCircle", 0, "X", 40000, "Radius", 5000, NULL), RUVO_OK);
        ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(circle), "Distance", 400, "Angle", 30000, "Style",
                                      "zigzag", NULL),
                  RUVO_OK);
        ASSERT_EQ(skrv_create_element(&shifter, "PriZShifter", 0, "MoveX", 1000, "SpeedX", 50000, "Delay", 10, "Flags",
                                      "XEnable", NULL),
                  RUVO_OK);
    });
    // This order fixes the record indexes used below: 0 text, 1 barcode, 2 delay, 3 circle, 4
    // hatch, 5 Z-shifter.
    const std::vector<unsigned> uids{text, barcode, delay, circle, hatch, shifter};
    for (unsigned uid : uids) ASSERT_NE(uid, 0u);

    // Reads the values from a host thread and the records from the engine thread. Delay and
    // Z-shifter values are checked here, so they are verified both before and after the reload.
    // Records are appended, so each call needs a fresh jobReadBack.
    auto readBack = [&](jobReadBack &r) {
        inHostThread([&] {
            int count = 0;
            EXPECT_EQ(skrv_get_element_value(int(text), &count, "Text", r.text, "UTF8Text", r.utf8, "Height", &r.height,
                                             "RawStructLen", &r.textLength, "RawStruct", r.textRaw.data(), NULL),
                      RUVO_OK);
            EXPECT_EQ(skrv_get_element_value(int(barcode), &count, "Text", r.barcodeText, "RawStructLen",
                                             &r.barcodeLength, "RawStruct", r.barcodeRaw.data(), NULL),
                      RUVO_OK);
            EXPECT_EQ(skrv_get_element_value(int(hatch), &count, "Distance", &r.distance, "Angle", &r.angle, "Style",
                                             r.hatchStyle, "RawStructLen", &r.hatchLength, "RawStruct",
                                             r.hatchRaw.data(), NULL),
                      RUVO_OK);
            // The head starts at -1 because 0 is the expected value; a getter that wrote nothing
            // would otherwise pass.
            int delayUs = 0, head = -1, move = 0, flags = 0;
            EXPECT_EQ(skrv_get_element_value(int(delay), &count, "Delay", &delayUs, "HeadNum", &head, NULL), RUVO_OK);
            EXPECT_EQ(delayUs, 250);
            EXPECT_EQ(head, 0);
            EXPECT_EQ(skrv_get_element_value(int(shifter), &count, "MoveX", &move, "Flags", &flags, NULL), RUVO_OK);
            EXPECT_EQ(move, 1000);
            EXPECT_EQ(flags, 0x8);
        });
        runInEngineThread([&] {
            for (unsigned uid : uids) {
                entityBase *e = projectDataPtr->rootGroup->findByUid(uid, false);
                ASSERT_NE(e, nullptr) << uid;
                r.records.push_back(saved(e));
            }
        });
    };
    jobReadBack before;
    readBack(before);
    EXPECT_STREQ(before.text, "Lot 42");
    EXPECT_STREQ(before.utf8, "Lot 42");
    EXPECT_EQ(before.height, 5000000);
    EXPECT_EQ(before.textLength, 1376);
    EXPECT_STREQ(before.barcodeText, "SN-0001");
    EXPECT_EQ(before.barcodeLength, 13388);
    EXPECT_EQ(before.distance, 400);
    EXPECT_EQ(before.angle, 30000);
    EXPECT_STREQ(before.hatchStyle, "zigzag");
    EXPECT_EQ(before.hatchLength, 96);
    // Keys the getters do not serve, checked in the records: the style word
    // (times bold with fixed width), the barcode's width and height, the
    // delay, and the Z-shifter's move.
    EXPECT_EQ(ruvo_util_get_be32(&before.records[0][44]), 0x09000001u);
    // Record numbers are big-endian. The corner of the barcode is stored apart from these two
    // words, which hold differences and not the second corner.
    EXPECT_EQ(int32_t(ruvo_util_get_be32(&before.records[1][20])), 20000);
    EXPECT_EQ(int32_t(ruvo_util_get_be32(&before.records[1][24])), 20000);
    EXPECT_EQ(int32_t(ruvo_util_get_be32(&before.records[2][4])), 250);
    EXPECT_EQ(int32_t(ruvo_util_get_be32(&before.records[5][8])), 1000);
    EXPECT_EQ(int32_t(ruvo_util_get_be32(&before.records[5][12])), 50000);

    const fs::path file = fs::path(skrvtest::outDir("key_value_host")) / "job_by_keys.skrv";
    runInEngineThread([&] {
        drvxProject writer(engineInitPtr);
        ASSERT_EQ(writer.saveProject(wxString::FromUTF8(file.string()), projectDataPtr, PROJECT_SAVE_ALL), RUVO_OK);
    });
    // Without this the second read-back could find the old elements and would say nothing about
    // the file.
    clearProject();
    runInEngineThread([&] {
        drvxProject reader(engineInitPtr);
        // The uids from before the save are used again below, so loading has to restore them along
        // with the hatch's place under its circle.
        ASSERT_EQ(reader.loadProject(wxString::FromUTF8(file.string()), projectDataPtr, projectDataPtr->rootGroup,
                                     false, false, false, false, false, true),
                  RUVO_OK);
        entityBase *h = projectDataPtr->rootGroup->findByUid(hatch, false);
        ASSERT_NE(h, nullptr);
        ASSERT_NE(h->parent, nullptr);
        EXPECT_EQ(h->parent->uid, circle);
    });

    jobReadBack after;
    readBack(after);
    EXPECT_STREQ(after.text, before.text);
    EXPECT_STREQ(after.utf8, before.utf8);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.textRaw, before.textRaw);
    EXPECT_STREQ(after.barcodeText, before.barcodeText);
    EXPECT_EQ(after.barcodeRaw, before.barcodeRaw);
    EXPECT_EQ(after.distance, before.distance);
    EXPECT_EQ(after.angle, before.angle);
    EXPECT_STREQ(after.hatchStyle, before.hatchStyle);
    EXPECT_EQ(after.hatchRaw, before.hatchRaw);
    // Stops before the loop, which indexes both lists by uid position.
    ASSERT_EQ(after.records.size(), before.records.size());
    for (size_t i = 0; i < uids.size(); ++i) EXPECT_EQ(after.records[i], before.records[i]) << "uid " << uids[i];
}

TEST_F(KeyValueHostTest, AHostMakesAScannerBitmapAndAnEmptyElement) {
    const fs::path picture = fs::path(skrvtest::outDir("key_value_host")) / "host_picture.png";
    runInEngineThread([&] {
        // SaveFile needs a PNG handler. The handlers are added only if none is registered yet.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        wxImage image(24, 12);
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(picture.string()), wxBITMAP_TYPE_PNG));
    });
    unsigned bitmap = 0, empty = 0, count = 0;
    inHostThread([&] {
        EXPECT_EQ(skrv_create_element(&bitmap, "ScannerBitmap", 0, "ImgPath", picture.c_str(), "X", 5000, NULL),
                  RUVO_OK);
        EXPECT_EQ(skrv_create_element(&empty, "PriEmpty", 0, "X", 1, NULL), RUVO_OK);
        // Names the picture and Y but not X, so the X of 5000 from the create call has to survive.
        EXPECT_EQ(skrv_modify_element(int(bitmap), &count, "ImgPath", picture.c_str(), "Y", 3000, NULL), RUVO_OK);
    });
    // For a scanner bitmap the modify puts the element's uid into this argument, whereas a text
    // modify in test_key_value_kinds.cpp leaves 0 there.
    EXPECT_EQ(count, bitmap);
    runInEngineThread([&] {
        entityGroup *root = projectDataPtr->rootGroup;
        ASSERT_EQ(root->children.size(), 2u);
        entityBase *e = root->findByUid(bitmap, false);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, ENTITY_TYPE_SCANNER_BITMAP);
        ASSERT_NE(e->getUiParameters(), nullptr);
        // The icon has to exist although the request came from another thread than the GUI's.
        EXPECT_NE(e->getUiParameters()->smallIcon, nullptr);
        ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        // X 5.0 comes from the create call and Y 3.0 from the later modify, so the first output
        // point shows both calls at once.
        EXPECT_NEAR(e->output[0].x, 5.0, 1e-9);
        EXPECT_NEAR(e->output[0].y, 3.0, 1e-9);
        ASSERT_NE(root->findByUid(empty, false), nullptr);
    });
}

}  // namespace

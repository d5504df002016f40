// Routing of the dispatcher, checked with stand-in readers, and what an
// import leaves in the project.
#include <functional>
#include <map>

#include "elements/entitySliceGroup.h"
#include "import/dxf/dxf.h"
#include "import/gerber/gerber.h"
#include "import/svg/svg.h"
#include "import/text/csv.h"
#include "import/text/hpgl.h"
#include "importTestEnv.h"
#include "model/elements/entityPrimary.h"
#include "model/projectNotices.h"
#include "skrvtest/msgbox.h"

using namespace importtest;

namespace {

std::vector<std::string> calls;
// A format without an entry answers RUVO_OK. Entries outlive run(), so a later step of the same
// test still gets the earlier answer until it sets another; SetUp() clears them between tests.
std::map<int, int> answers;  // format -> result of its stand-in reader
// Indexed by importFormat value, so the order has to follow that enumeration. A format added
// without a name here leaves a null pointer at the end, from which standInRead() cannot build the
// string it pushes into calls.
const char *names[IMPORT_FORMAT_COUNT] = {"image", "rwx",    "ply", "off", "obj",   "stl", "3mf",
                                          "3ds",   "cli",    "svg", "xps", "fpage", "dxf", "hpgl",
                                          "gcode", "gerber", "csv", "xyz", "mesh"};

// The format is a template argument because a reader is not told which table slot it was called
// from. Each instantiation is a separate function that knows its own slot, and can therefore log
// its name and look up its answer.
template <int F>
int standInRead(importRequest &r, importElementList &list) {
    // Logged before the answer is known, so a reader that refuses or cancels still appears in the
    // route.
    calls.push_back(names[F]);
    // count() comes first because answers[F] alone would insert a 0 for a format the test never
    // mentioned, whatever 0 means as a result code.
    const int code = answers.count(F) ? answers[F] : RUVO_OK;
    // Something drawn, so that a failure has something to take back.
    appendPoint(list.first(), 1, 2, 0, true, list.capacityOf(list.first()));
    if (F == IMPORT_FORMAT_STL && r.ctx.targetSliceGroup) {
        auto *mesh = new entityPrimary(nullptr, r.ctx.project, r.ctx.targetSliceGroup);
        r.ctx.targetSliceGroup->addChild(mesh, nullptr, false, false);
    }
    return code;
}
// Makes a content test that accepts a file when the word occurs anywhere in the text. The word is
// a template argument, which must be an object with static storage; a string literal is not
// allowed there, hence the named arrays below.
template <const char *Word>
int standInSniff(const char *text, const wxString &) {
    return strstr(text, Word) ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}
// The words are in lower case because the dispatcher hands out lower-cased text and strstr()
// compares case: "$$HEADERSTART" in a file is found as "$$headerstart".
constexpr char solidWord[] = "solid";
constexpr char sectionWord[] = "section";
constexpr char clWord[] = "$$headerstart";
constexpr char hpWord[] = "pd";

template <int... F>
void installReaders(std::integer_sequence<int, F...>) {
    (setImportFormat(importFormat(F), nullptr, &standInRead<F>), ...);
}

}  // namespace

// Runs the dispatcher against a reader table that outlives a single test. A test that calls
// standIns() sees which readers are asked and in what order; one that does not gets the real
// readers, apart from entries it replaces itself.
class DispatchTest : public ImportTest {
  protected:
    // The table is copied before the test body can replace an entry, so TearDown() has the real
    // readers to put back.
    void SetUp() override {
        ImportTest::SetUp();
        for (int f = 0; f < IMPORT_FORMAT_COUNT; ++f) saved[f] = getImportFormat(importFormat(f));
        calls.clear();
        answers.clear();
    }
    void TearDown() override {
        for (int f = 0; f < IMPORT_FORMAT_COUNT; ++f) setImportFormat(importFormat(f), saved[f].sniff, saved[f].read);
        ImportTest::TearDown();
    }
    void standIns() {
        // This has to come first: it writes every slot with a null content test and would wipe out
        // the four tests set below. Those four formats can then be chosen by content as well as by
        // suffix.
        installReaders(std::make_integer_sequence<int, IMPORT_FORMAT_COUNT>());
        setImportFormat(IMPORT_FORMAT_STL, &standInSniff<solidWord>, &standInRead<IMPORT_FORMAT_STL>);
        setImportFormat(IMPORT_FORMAT_DXF, &standInSniff<sectionWord>, &standInRead<IMPORT_FORMAT_DXF>);
        setImportFormat(IMPORT_FORMAT_CLI, &standInSniff<clWord>, &standInRead<IMPORT_FORMAT_CLI>);
        setImportFormat(IMPORT_FORMAT_HPGL, &standInSniff<hpWord>, &standInRead<IMPORT_FORMAT_HPGL>);
    }
    // What one import did. The route lists the readers in calling order, joined by ">", as in
    // "dxf>mesh"; it is empty when no reader ran.
    struct outcome {
        std::string route;
        int code;
        entityBase *element;
    };
    // Writes the text to a file of the given name, imports it through the dispatcher and returns
    // the readers' route with the result. Only calls is reset, not answers, so a test can set an
    // answer once and run several files against it.
    outcome run(const std::string &name, const std::string &text, bool exclude2D = false, bool exclude3D = false,
                bool rasterOnly = false, entitySliceGroup *target = nullptr) {
        calls.clear();
        int code = 0;
        bool centre = false;
        entityBase *e = importFile("part", file(name, text), project, exclude2D, exclude3D, rasterOnly, target, true,
                                   &code, nullptr, &centre);
        std::string route;
        for (auto &c : calls) route += (route.empty() ? "" : ">") + c;
        return {route, code, e};
    }
    importFormatEntry saved[IMPORT_FORMAT_COUNT];
};

TEST_F(DispatchTest, ContentTestsComeBeforeSuffixesAnd3DBefore2D) {
    standIns();
    // The second and third rows share a text holding both "solid" and "pd", which satisfies the
    // STL and the HPGL content tests. The route therefore shows which group is asked first, and
    // that excluding 3-D leaves the file to HPGL.
    struct row {
        const char *name, *text;
        bool exclude2D, exclude3D;
        const char *route;
    } rows[] = {
        {"a.plt", "0\nsection\n2\nheader", false, false, "dxf"},  // content beats the suffix
        {"a.txt", "solid x\nsp1;pu;pd;", false, false, "stl"},    // 3-D before 2-D
        {"a.txt", "solid x\nsp1;pu;pd;", false, true, "hpgl"},    // unless 3-D is excluded
        {"a.OXPS", "nothing", false, false, "xps"},               // the whole suffix, any case
        {"a.cnoff", "nothing", false, false, "off"},
        {"a.gcode", "nothing", false, false, "gcode"},
        {"a.zip.amf", "nothing", false, false, "3mf"},
        {"a.xyz", "nothing", false, false, "xyz"},
        {"a.cli", "nothing", true, false, "mesh"},               // .cli by suffix needs both groups
        {"a.cli", "$$HEADERSTART $$ASCII", true, false, "cli"},  // by content it is 3-D
        {"a.unknown", "nothing", false, false, "mesh"},
        {"a.unknown", "nothing", false, true, ""},
    };
    for (const row &r : rows) {
        const outcome o = run(r.name, r.text, r.exclude2D, r.exclude3D);
        EXPECT_EQ(o.route, r.route) << r.name << " " << r.text;
    }
    // The last row again, this time for its code: an empty route alone does not show what the
    // caller is told.
    EXPECT_EQ(run("a.unknown", "nothing", false, true).code, RUVO_ERROR_UNKNOWN_FORMAT);
}

TEST_F(DispatchTest, ACancelByContentEndsTheImportWhileOneBySuffixStillReachesTheMeshLibrary) {
    standIns();
    answers[IMPORT_FORMAT_DXF] = RUVO_ERROR_CANCELLED;
    outcome o = run("a.dxf", "section");
    EXPECT_EQ(o.route, "dxf");
    EXPECT_EQ(o.code, RUVO_ERROR_CANCELLED);
    // "plain" contains none of the content words, so DXF is now chosen by its suffix. The answer
    // is still the cancel set above; the mesh library has no entry and answers RUVO_OK, which
    // becomes the result.
    o = run("a.dxf", "plain");
    EXPECT_EQ(o.route, "dxf>mesh");
    EXPECT_EQ(o.code, RUVO_OK);
    // 4107 by content is final too; with 3-D excluded the cancel by suffix stays.
    answers[IMPORT_FORMAT_STL] = RUVO_ERROR_UNSUPPORTED_VARIANT;
    // The suffix and the mesh library could both have followed here. A route of one entry shows
    // that neither was asked after the content reader's answer.
    EXPECT_EQ(run("a.stl", "solid").route, "stl");
    o = run("a.dxf", "plain", false, true);
    EXPECT_EQ(o.route, "dxf");
    EXPECT_EQ(o.code, RUVO_ERROR_CANCELLED);
}

// A file a reader refused (damaged, too large, out of memory) stays refused:
// only a file no reader took, or whose reader by suffix was cancelled, goes
// on to the mesh library.
TEST_F(DispatchTest, OnlyFilesNoReaderTookReachTheMeshLibrary) {
    standIns();
    // The mesh library keeps its default RUVO_OK throughout. If a refused file did go on to it,
    // the route would gain ">mesh" and the code would turn into success, so both columns would
    // catch it.
    struct row {
        int answer;
        const char *route;
        int code;
    } rows[] = {
        {RUVO_ERROR_UNKNOWN_FORMAT, "off>mesh", RUVO_OK}, {RUVO_ERROR_CANCELLED, "off>mesh", RUVO_OK},
        {RUVO_ERROR_READ_FILE, "off", RUVO_ERROR_READ_FILE}, {RUVO_ERROR_INVALID_INPUT, "off", RUVO_ERROR_INVALID_INPUT},
        {RUVO_ERROR_OUT_OF_RANGE, "off", RUVO_ERROR_OUT_OF_RANGE}, {RUVO_ERROR_NO_MEMORY, "off", RUVO_ERROR_NO_MEMORY},
    };
    for (const row &r : rows) {
        answers[IMPORT_FORMAT_OFF] = r.answer;
        const outcome o = run("a.off", "plain");
        EXPECT_EQ(o.route, r.route) << r.answer;
        EXPECT_EQ(o.code, r.code) << r.answer;
    }
    // A reader chosen by content that refuses still leaves the suffix its try.
    answers[IMPORT_FORMAT_STL] = RUVO_ERROR_INVALID_INPUT;
    // The loop left RUVO_ERROR_NO_MEMORY as the OFF answer, so it is set back to success. "solid"
    // now picks STL by content, STL refuses, and ".off" brings in the second reader.
    answers[IMPORT_FORMAT_OFF] = RUVO_OK;
    EXPECT_EQ(run("a.off", "solid").route, "stl>off");
}

TEST_F(DispatchTest, OnlyPicturesPassTheRasterTest) {
    standIns();
    // The length is passed because the data contains zero bytes, and a std::string built from the
    // bare literal would stop at the first one.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0\x90\x91\x68\x36", 33);
    EXPECT_EQ(run("a.png", png).route, "image");
    EXPECT_EQ(run("a.png", png, false, false, true).route, "image");
    // This file would reach HPGL both by its content ("pd") and by its suffix, so an empty route
    // shows that the raster flag shuts off both ways.
    const outcome o = run("a.plt", "sp1;pu;pd;", false, false, true);
    EXPECT_EQ(o.route, "");
    EXPECT_EQ(o.code, RUVO_ERROR_UNKNOWN_FORMAT);
}

TEST_F(DispatchTest, AFailedImportLeavesTheProjectAsItWas) {
    standIns();
    auto *target = new entitySliceGroup(nullptr, project, root());
    root()->addChild(target, nullptr, false, false);
    // Counted after the target group was added, so the number to return to includes it.
    const int before = root()->getChildCount();
    answers[IMPORT_FORMAT_STL] = RUVO_ERROR_NO_MEMORY;
    answers[IMPORT_FORMAT_MESH_LIBRARY] = RUVO_ERROR_UNKNOWN_FORMAT;
    const outcome o = run("a.stl", "solid", false, false, false, target);
    // The reader the content chose is not asked again by the suffix.
    EXPECT_EQ(o.route, "stl");
    EXPECT_EQ(o.code, RUVO_ERROR_NO_MEMORY);
    EXPECT_EQ(o.element, nullptr);
    EXPECT_EQ(root()->getChildCount(), before);
    // The meshes the reader put into the target group are taken back.
    EXPECT_EQ(target->getChildCount(), 0);
}

TEST_F(DispatchTest, TwoPensGiveAGroupOfTwoNamedElements) {
    importOptions().csvFormat = 0;
    importOptions().csvSeparator = ';';
    // The four rows make two runs of two points. The rows that open the runs differ in their
    // fourth field, 50 against 60, and the two elements are expected to end up with different
    // pens.
    const std::string rows = "0;0;0;50;1000\n1000;0;1\n0;1000;0;60;1000\n1000;1000;1\n";
    int code = 0;
    // Starts as the opposite of the expected result, so the check below passes only if
    // importFile() really wrote it. The second import then has to turn it back to true.
    bool centre = true;
    const int firstNumber = root()->childNameCounter;
    // Static so that the lambda below can use it without a capture. It also keeps its value if the
    // test is repeated in the same process, hence the separate reset.
    static int changes;
    changes = 0;
    const auto keptNotice = projectNotices().changed;
    projectNotices().changed = [] { ++changes; };
    entityBase *g =
        importFile("rows", file("two.csv", rows), project, false, false, false, nullptr, true, &code, nullptr, &centre);
    // Put back before the first ASSERT: a failing one returns from the test at once and would
    // leave the test's callback in the shared notices.
    projectNotices().changed = keptNotice;
    ASSERT_EQ(code, RUVO_OK);
    EXPECT_EQ(changes, 1);  // the project now differs from its file
    EXPECT_FALSE(centre);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->type, ENTITY_TYPE_GROUP);
    EXPECT_EQ(root()->children.back(), g);
    EXPECT_TRUE(g->name.StartsWith("rows"));
    auto *group = asGroup(g);
    ASSERT_EQ(group->getChildCount(), 2);  // the empty default-pen element is left out
    // With the counter at 4 before the import, the children are named "Imported 6" and "Imported
    // 7". The left-out default-pen element uses up no number of its own.
    EXPECT_EQ(group->children[0]->name, wxString::Format("Imported %d", firstNumber + 2));
    EXPECT_EQ(group->children[1]->name, wxString::Format("Imported %d", firstNumber + 3));
    EXPECT_EQ(group->children[0]->pointCount, 2u);
    EXPECT_NE(group->children[0]->record.pens[0], group->children[1]->record.pens[0]);

    // One element goes straight under the root group with the given name.
    entityBase *one = importFile("plot", file("one.plt", "IN;SP1;PU0,0;PD100,0;PU;"), project, false, false, false,
                                 nullptr, true, &code, nullptr, &centre);
    ASSERT_EQ(code, RUVO_OK);
    EXPECT_TRUE(centre);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->name, "plot");
    EXPECT_EQ(one->parent, root());
    EXPECT_EQ(root()->children.back(), one);
}

// A reader that names its elements: "%s %d" with the element's name.
int twoNamedElements(importRequest &r, importElementList &list) {
    entityBase *first = list.first();
    appendPoint(first, 0, 0, 0, true, list.capacityOf(first));
    // The second element is deliberately left without a name, so that the test sees both forms:
    // "Outline" with a number, and the fallback "Imported" with the next one.
    first->name = "Outline";
    entityBase *second = getPenElement(r.ctx.engine, list, 1, r.ctx.project);
    appendPoint(second, 1, 1, 0, true, list.capacityOf(second));
    getPenElement(r.ctx.engine, list, 3, r.ctx.project);  // stays empty: left out
    return RUVO_OK;
}

TEST_F(DispatchTest, NamedElementsKeepTheirNameWithTheNextChildNumber) {
    // Without a content test the reader is reached through the ".dxf" suffix. The other entries
    // are still the real readers, and the import below excludes 3-D, which keeps the mesh library
    // out as well.
    setImportFormat(IMPORT_FORMAT_DXF, nullptr, &twoNamedElements);
    const int counter = root()->childNameCounter;
    int code = 0;
    entityBase *g =
        importFile("drawing", file("a.dxf", "x"), project, false, true, false, nullptr, true, &code, nullptr, nullptr);
    ASSERT_EQ(code, RUVO_OK);
    auto *group = asGroup(g);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getChildCount(), 2);
    // The numbering starts at the counter plus 2, as in the CSV case above, although the empty
    // element comes last here and not first.
    EXPECT_EQ(group->children[0]->name, wxString::Format("Outline %d", counter + 2));
    EXPECT_EQ(group->children[1]->name, wxString::Format("Imported %d", counter + 3));
}

// A linked drawing read again while another program still writes it reads
// as cut short: the element keeps its drawing, and no error box interrupts
// the user's work (the reason goes to the log).
TEST_F(DispatchTest, ALinkedDrawingCaughtHalfWrittenPutsUpNoBox) {
    const std::string drawing =
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n0\nENDSEC\n0\nEOF\n";
    int code = 0;
    entityBase *e = importFile("drawing", file("linked.dxf", drawing), project, false, false, false, nullptr, true,
                               &code, nullptr, nullptr);
    ASSERT_EQ(code, RUVO_OK);
    auto *primary = dynamic_cast<entityPrimary *>(e);
    ASSERT_NE(primary, nullptr);
    // Created after the first import, so it counts only the boxes of the second reading.
    skrvtest::MessageBoxRecorder boxes;
    // The text ends in 15 characters: "0", "ENDSEC", "0" and "EOF", each with its line break.
    // Taking off 12 leaves "0" and a lone "E", so the LINE itself is whole but neither the section
    // nor the file is closed.
    file("linked.dxf", drawing.substr(0, drawing.size() - 12));
    EXPECT_EQ(reimportLinkedFile(&primary, project, nullptr), RUVO_ERROR_READ_FILE);
    EXPECT_EQ(primary->pointCount, 2u);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(DispatchTest, ReimportReplacesTheGeometryOnlyWhenTheFileReadsBack) {
    int code = 0;
    entityBase *e = importFile("plot", file("linked.plt", "IN;SP1;PU0,0;PD100,0;PU;"), project, false, false, false,
                               nullptr, true, &code, nullptr, nullptr);
    ASSERT_EQ(code, RUVO_OK);
    auto *primary = dynamic_cast<entityPrimary *>(e);
    ASSERT_NE(primary, nullptr);
    // Kept to show that the second reading fills the same element, not a new one with another
    // identity.
    const uint32_t uid = primary->uid;

    file("linked.plt", "IN;SP1;PU0,0;PD0,300,300,300;PU;");
    ASSERT_EQ(reimportLinkedFile(&primary, project, nullptr), RUVO_OK);
    EXPECT_EQ(primary->uid, uid);
    // The plotter unit is 0.01 mm when no parameters are given, so PD0,300,300,300 becomes (0,3)
    // and (3,3). The old end point (1,0) is gone: the geometry is replaced, not added to.
    expectPoints(primary, {{0, 0, 0, 0}, {0, 3, 0, 0}, {3, 3, 0, DRVX_POINT_LAST}});
    EXPECT_TRUE(primary->outputValid);

    fs::remove(dir / "linked.plt");
    EXPECT_EQ(reimportLinkedFile(&primary, project, nullptr), RUVO_ERROR_READ_FILE);
    expectPoints(primary, {{0, 0, 0, 0}, {0, 3, 0, 0}, {3, 3, 0, DRVX_POINT_LAST}});
    // Cut short, or caught while another program rewrites it in place
    // (empty, or no shape written yet): the element keeps its drawing.
    for (const char *partial : {"IN;SP1;PU0,0;PD10,", "", "IN;SP1;"}) {
        file("linked.plt", partial);
        EXPECT_EQ(reimportLinkedFile(&primary, project, nullptr), RUVO_ERROR_READ_FILE) << '"' << partial << '"';
        EXPECT_EQ(primary->pointCount, 3u) << '"' << partial << '"';
    }

    // No source, an unknown kind, no element.
    entityPrimary *bare = new entityPrimary(nullptr, project, root());
    root()->addChild(bare, nullptr, false, false);
    EXPECT_EQ(reimportLinkedFile(&bare, project, nullptr), RUVO_ERROR_NO_MORE_DATA);
    // The path names a file that exists at this point, so the refusal below comes from the kind 7
    // and not from a missing file.
    ASSERT_EQ(bare->setImportSource(7, path("linked.plt"), "x", 1), RUVO_OK);
    EXPECT_EQ(reimportLinkedFile(&bare, project, nullptr), RUVO_ERROR_NOT_SUPPORTED);
    entityPrimary *none = nullptr;
    // A null element and a null pointer to the element are separate cases; both have to be caught
    // before anything is dereferenced.
    EXPECT_EQ(reimportLinkedFile(&none, project, nullptr), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(reimportLinkedFile(nullptr, project, nullptr), RUVO_ERROR_NOT_APPLICABLE);
}

TEST_F(DispatchTest, HostileFilesOfEachFormatLeaveTheProjectUnchanged) {
    // The binary CLI rows contain zero bytes, so their lengths are given: the three header lines
    // take 34 characters, 3 more bytes make 37, and 8 make 42. Changing the header text means
    // changing these numbers too.
    struct row {
        const char *name;
        std::string bytes;
        int code;
    } rows[] = {
        {"nan.plt", "IN;SP1;PU0,0;PD1,nan;", RUVO_ERROR_INVALID_INPUT},
        {"cut.plt", "IN;SP1;PU0,0;PD1,", RUVO_ERROR_READ_FILE},
        {"nan.gcode", "%\nG1 X1\nG1 Xnan\n", RUVO_ERROR_INVALID_INPUT},
        {"huge.gcode", "%\nG0 X0\nG2 X0 Y0 I1e15\n", RUVO_ERROR_OUT_OF_RANGE},
        {"nan.csv", "0;0;0\n1;inf;1\n", RUVO_ERROR_INVALID_INPUT},
        {"huge.csv", "0;0;0;1e30\n", RUVO_ERROR_OUT_OF_RANGE},
        {"cut.cli", std::string("$$HEADERSTART\n$$BINARY\n$$HEADEREND\x7f\x00\x00", 37), RUVO_ERROR_READ_FILE},
        {"count.cli",
         std::string("$$HEADERSTART\n$$BINARY\n$$HEADEREND\x7f\x00\x00\x00\x80\x3f\x82\x00", 42) +
             std::string("\0\0\0\0\0\0\0\0\xff\xff\xff\x7f", 12),
         RUVO_ERROR_READ_FILE},
    };
    const int before = root()->getChildCount();
    // Pens are counted as well as children, because a reader can add pens to the project while it
    // is still reading, before it meets the bad value.
    const size_t pens = penCount();
    for (const row &r : rows) {
        int code = 0;
        EXPECT_EQ(importFile("x", file(r.name, r.bytes), project, false, false, false, nullptr, true, &code, nullptr,
                             nullptr),
                  nullptr)
            << r.name;
        EXPECT_EQ(code, r.code) << r.name;
        EXPECT_EQ(root()->getChildCount(), before) << r.name;
    }
    EXPECT_EQ(penCount(), pens);
}

TEST_F(DispatchTest, LayerFilesAndMachineProgramsArriveWhole) {
    int code = 0;
    bool centre = true;
    const std::string cli =
        "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$HEADEREND\n$$GEOMETRYSTART\n$$LAYER/0.5\n$$POLYLINE/1,0,2,0,0,1,1\n"
        "$$LAYER/1\n$$POLYLINE/1,0,2,0,0,2,2\n$$GEOMETRYEND\n";
    // The suffix ".txt" says nothing about the format, so the file is recognised by its
    // "$$HEADERSTART" line.
    entityBase *g = importFile("layers", file("part.txt", cli), project, false, false, false, nullptr, true, &code,
                               nullptr, &centre);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, ENTITY_TYPE_SLICE_GROUP);
    EXPECT_EQ(g->parent, root());
    auto *group = static_cast<entitySliceGroup *>(g);
    EXPECT_EQ(group->sliceCount(), 2u);
    // The group has more children than slices: two layers with one polyline each give a
    // sliceCount() of 2 but four children, so the two counts are not interchangeable.
    ASSERT_EQ(group->getChildCount(), 4);
    EXPECT_EQ(group->children[2]->pointCount, 2u);
    EXPECT_TRUE(centre);

    entityBase *e = importFile("program", file("part.cnc", "G0 X5 Y5\nG1 X6\n"), project, false, false, false, nullptr,
                               true, &code, nullptr, &centre);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(e, nullptr);
    // The rapid move only sets the start (5,5); G1 X6 draws from there, which gives two points.
    EXPECT_EQ(e->pointCount, 2u);
    // The flag is still true from the layer file, so the machine program must have cleared it.
    EXPECT_FALSE(centre);  // absolute machine coordinates
}

namespace {
// The text textRead() was given. "(none)" stands for a null pointer, which keeps a missing text
// apart from an empty one.
std::string textSeen;
// Gives the shared text away and then refuses the file. After such a refusal by a reader chosen by
// content, the dispatcher goes on to the reader of the suffix, which is textRead() in the test.
int releasingRead(importRequest &r, importElementList &) {
    calls.push_back("dxf");
    releaseImportText(r);
    return RUVO_ERROR_READ_FILE;
}
int textRead(importRequest &r, importElementList &) {
    calls.push_back("hpgl");
    textSeen = r.text ? r.text : "(none)";
    return RUVO_ERROR_READ_FILE;
}
}  // namespace

// A reader that reads its file itself gives the lower-cased text up; a
// reader tried after it by suffix gets the text again.
// Readers of the file's own bytes take over the dispatcher's lower-cased
// buffer and read its changed part again: case-sensitive commands (Gerber's
// codes, SVG's absolute path commands, a CSV column of capitals) arrive as
// written, point for point what reading the file by its path gives.
TEST_F(DispatchTest, ReadersOfRawBytesGetTheFileAsWritten) {
    const std::string board = "%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.5*%\nD10*\nX0Y0D02*\nX100000Y0D01*\n"
                              "G03X0Y0I-50000J0D01*\nX20000Y20000D03*\nM02*\n";
    const std::string drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" "
                                "viewBox=\"0 0 100 100\"><path stroke=\"black\" fill=\"none\" "
                                "d=\"M10,10 L50,10 C60,20 70,20 80,10 A5,5 0 0,1 90,10 H20 V40 Z\"/></svg>";
    // The text is held by reference, so the strings above must outlive the table. direct reads the
    // same file by its path, which gives the points to compare with.
    struct row {
        const char *name;
        const std::string &text;
        std::function<int(const wxString &, importElementList &)> direct;
    } rows[] = {
        {"board.gbr", board,
         [](const wxString &p, importElementList &l) { return importGerber(p, l, nullptr); }},
        {"drawing.svg", drawing,
         [this](const wxString &p, importElementList &l) { return importSVG(ctx, p, l, nullptr, 0); }},
    };
    for (const row &r : rows) {
        int code = 0;
        entityBase *placed =
            importFile("part", file(r.name, r.text), project, false, false, false, nullptr, true, &code, nullptr, nullptr);
        ASSERT_EQ(code, RUVO_OK) << r.name;
        ASSERT_NE(placed, nullptr) << r.name;
        importElementList list;
        startList(list);
        ASSERT_EQ(r.direct(path(r.name), list), RUVO_OK) << r.name;
        // Every point in tree order (a drawing may arrive as a group).
        std::function<void(const entityBase *, std::vector<pt> &)> collect = [&](const entityBase *e,
                                                                                std::vector<pt> &out) {
            // Groups contribute nothing themselves; their points come from their children, in
            // order. The std::function type lets the lambda name itself, which a variable declared
            // with auto could not do in its own initializer.
            if (e->geometry && !e->isGroupKind())
                for (const pt &q : points(e)) out.push_back(q);
            if (e->isGroupKind())
                for (const entityBase *c : asGroup(e)->children) collect(c, out);
        };
        std::vector<pt> want, got;
        for (const entityBase *e : list.items) collect(e, want);
        collect(placed, got);
        // Without a lower bound, two empty results would compare equal and the test would pass on
        // nothing.
        ASSERT_GT(want.size(), 4u) << r.name;
        ASSERT_EQ(got.size(), want.size()) << r.name;
        for (size_t i = 0; i < want.size(); ++i) {
            // Compared exactly, without a tolerance: the same reader works on the same bytes both
            // times, so a difference would mean that the bytes it received were not those of the
            // file.
            EXPECT_EQ(got[i].x, want[i].x) << r.name << " point " << i;
            EXPECT_EQ(got[i].y, want[i].y) << r.name << " point " << i;
            EXPECT_EQ(got[i].flags, want[i].flags) << r.name << " point " << i;
        }
    }

    // A CSV whose separator is a capital letter.
    importOptions().csvFormat = 4;
    // With lower-cased text the row would read "1.5x2.5" and contain no separator, so two columns
    // prove that the capital arrived.
    importOptions().csvSeparator = 'X';
    importOptions().csvScale = 1.0;
    int code = 0;
    entityBase *rows2 = importFile("rows", file("caps.csv", "1.5X2.5\n3X4\n"), project, false, false, false, nullptr,
                                   true, &code, nullptr, nullptr);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(rows2, nullptr);
    ASSERT_EQ(rows2->pointCount, 2u);
    EXPECT_DOUBLE_EQ(rows2->geometry[1].x, 3.0);
    EXPECT_DOUBLE_EQ(rows2->geometry[1].y, 4.0);
    importOptions().csvSeparator = ';';
    importOptions().csvFormat = 0;
}

// From 4 MiB on the dispatcher readies the heap for what the reader builds
// (a block taken and given back, advised for huge pages): the drawing
// arrives point for point as its reader makes it from the file directly.
TEST_F(DispatchTest, ALargeDrawingArrivesAsItsReaderMakesIt) {
    std::string drawing = "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    char line[160];
    // Stops just past 5 MiB, clear of the 4 MiB threshold. A record takes at most 60 characters,
    // so this makes over 87,000 lines.
    for (int i = 0; drawing.size() < (size_t(5) << 20); ++i) {
        // For i = 2005 this is a line from (5.25, 2.5) to (6.75, 2.125). The next one starts at
        // (6.25, 2.5), so the lines do not join end to end and each keeps two points of its own.
        // The fractions are exact in binary.
        snprintf(line, sizeof line, "0\nLINE\n8\n0\n10\n%d.25\n20\n%d.5\n30\n0\n11\n%d.75\n21\n%d.125\n31\n0\n",
                 i % 1000, i / 1000, i % 1000 + 1, i / 1000);
        drawing += line;
    }
    drawing += "0\nENDSEC\n0\nEOF\n";
    int code = 0;
    entityBase *placed = importFile("part", file("large.dxf", drawing), project, false, false, false, nullptr, true,
                                    &code, nullptr, nullptr);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(placed, nullptr);
    importElementList list;
    startList(list);
    ASSERT_EQ(importDXF(ctx, path("large.dxf"), list, nullptr), RUVO_OK);
    const std::vector<pt> want = points(list.first());
    // One element, or a group of them.
    std::vector<pt> got;
    std::function<void(const entityBase *)> collect = [&](const entityBase *e) {
        if (e->geometry && !e->isGroupKind())
            for (const pt &q : points(e)) got.push_back(q);
        if (e->isGroupKind())
            for (const entityBase *c : asGroup(e)->children) collect(c);
    };
    collect(placed);
    // Two points from each of more than 87,000 lines leave ample room above this bound, which
    // guards against comparing two short readings.
    ASSERT_GT(want.size(), 100000u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // ASSERT, not EXPECT, so that one shift in the data stops at the first wrong point instead
        // of reporting a failure for each of the following ones.
        ASSERT_EQ(got[i].x, want[i].x) << "point " << i;
        ASSERT_EQ(got[i].y, want[i].y) << "point " << i;
        ASSERT_EQ(got[i].flags, want[i].flags) << "point " << i;
    }
}

TEST_F(DispatchTest, TextGivenUpByOneReaderComesBackForTheNext) {
    standIns();
    setImportFormat(IMPORT_FORMAT_DXF, &standInSniff<sectionWord>, &releasingRead);
    // No content test, so HPGL is reached only through ".plt", after the DXF reader has been
    // chosen by the word "section" and has refused.
    setImportFormat(IMPORT_FORMAT_HPGL, nullptr, &textRead);
    textSeen.clear();
    // 3-D is excluded so that the mesh library cannot add itself to the route.
    const outcome o = run("a.plt", "0\nSECTION\n2\nHEADER\nIN;", false, true);
    EXPECT_EQ(o.route, "dxf>hpgl");
    EXPECT_EQ(o.code, RUVO_ERROR_READ_FILE);
    // The complete text in lower case, from the first line on: the second reader gets what the
    // first one was given, not a null pointer or a remainder.
    EXPECT_EQ(textSeen, "0\nsection\n2\nheader\nin;");
}

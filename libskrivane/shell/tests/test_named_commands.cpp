// The named-command dispatcher and the element commands on a project in
// memory, without an engine thread: the relay then runs every command in
// the calling thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "marking/dataProcessing.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/tests/modelTestEnv.h"
#include "model/commandRelay.h"
#include "shell/interface/namedCommands.h"
#include "skrivane.h"

namespace {

const auto *environment = ::testing::AddGlobalTestEnvironment(new modeltest::homeEnvironment("named_commands"));

bool markingActive = false;
bool engineExists = false;

class NamedCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        entityHost = entityHostServices{};
        commandServices = namedCommandServices{};
        commandServices.isMarkingActive = [] { return markingActive; };
        commandServices.hasMarkingEngine = [] { return engineExists; };
        markingActive = engineExists = false;
        project = allocProjectData();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
        resetProjectData(project, false, nullptr);
        projectDataPtr = project;
        commandState() = namedCommandState{};
        drvx_matrix_release(g_outMtx);
        g_outMtx = nullptr;
        buildCommandTable();
    }
    void TearDown() override {
        setCommandElement(nullptr);
        projectDataPtr = nullptr;
        releaseProjectData(project);
        freeProjectData(project);
        drvx_matrix_release(g_outMtx);
        g_outMtx = nullptr;
        commandServices = namedCommandServices{};
    }

    entityGroup *root() { return project->rootGroup; }

    // A closed square outline with its lower left corner at (x, y), output made.
    entityPrimary *square(entityGroup *parent, double x, double y, double side, const char *name, double z = 0.0) {
        auto *e = new entityPrimary(nullptr, project, parent);
        const drvx_point points[] = {{x, y, z, 0},
                                     {x + side, y, z, 0},
                                     {x + side, y + side, z, 0},
                                     {x, y + side, z, 0},
                                     {x, y, z, DRVX_POINT_LAST}};
        e->geometry = drvx_geom_realloc(nullptr, 5);
        std::memcpy(e->geometry, points, sizeof points);
        e->pointCount = 5;
        e->name = name;
        parent->addChild(e, nullptr, false, false);
        EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        parent->updateBoundingBox(nullptr);
        return e;
    }

    entityGroup *group(entityGroup *parent, const char *name) {
        auto *g = new entityGroup(nullptr, project, parent, false);
        g->name = name;
        parent->addChild(g, nullptr, false, false);
        return g;
    }

    static int uidOf(const entityBase *e) { return static_cast<int>(e->uid); }

    projectData *project = nullptr;
};

TEST_F(NamedCommandTest, TableHoldsEveryNameOnce) {
    EXPECT_EQ(commandTableSize(), 230);
    // Numbers are fixed per name; gaps carry no command.
    const std::pair<const char *, int> rows[] = {{"CmdRedraw", 1},     {"CmdSelEnt", 12},      {"CmdSetEntGeomData", 2},
                                                 {"OnSize", 23},       {"CmdGetAPIVers", 151}, {"CmdGetEntMtx", 243},
                                                 {"CmdSetSizeX", 174}, {"CmdMarkSlice", 113}};
    for (const auto &row : rows) EXPECT_EQ(findCommandNumber(row.first), row.second) << row.first;
    EXPECT_EQ(findCommandNumber("cmdselent"), 0);  // names are case-sensitive
    EXPECT_EQ(findCommandNumber("CmdSelEnt "), 0);
    for (int gap : {107, 108, 126, 145, 149, 204, 222}) EXPECT_EQ(commandName(gap), nullptr) << gap;
}

TEST_F(NamedCommandTest, ListsStopAtTheFirstFailureAndAfterFifty) {
    int count = -1;
    EXPECT_EQ(skrv_exec_cmds(&count, NULL), RUVO_OK);
    EXPECT_EQ(count, 0);

    // An unknown name at position 3 after two that ran.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelHead", 4, "CmdSelectPen", 7, "CmdNoSuchThing", 1, "CmdSelHead", 1, NULL),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(commandState().commandHead, 4);
    EXPECT_EQ(commandState().commandPenList, 7);

    // 51 valid commands: fifty run, the last one is never looked at.
    int api = 0;
#define FIVE "CmdSelHead", 2, "CmdSelHead", 2, "CmdSelHead", 2, "CmdSelHead", 2, "CmdSelHead", 2
    EXPECT_EQ(
        skrv_exec_cmds(&count, FIVE, FIVE, FIVE, FIVE, FIVE, FIVE, FIVE, FIVE, FIVE, "CmdSelHead", 2, "CmdSelHead", 2,
                       "CmdSelHead", 2, "CmdSelHead", 2, "CmdGetAPIVers", &api, "CmdSelHead", 8, NULL),
        RUVO_OK);
#undef FIVE
    EXPECT_EQ(count, 50);
    EXPECT_EQ(api, 800022);
    EXPECT_EQ(commandState().commandHead, 2);

    // A null count is allowed.
    EXPECT_EQ(skrv_exec_cmds(nullptr, "CmdSelHead", 9, NULL), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(NamedCommandTest, ElementCommandsNeedAScope) {
    entityPrimary *a = square(root(), 0, 0, 10, "A");
    int count = 0, x = 0;
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetPosX", &x, NULL), RUVO_ERROR_INVALID_INPUT);
    // An unknown uid leaves no command element behind, in this call and later.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a) + 1000, "CmdSetPosX", 5000, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetPosX", 5000, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEntName", "A", "CmdGetPosX", &x, NULL), RUVO_OK);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEntName", "B", NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEntName", nullptr, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(commandState().commandElement, nullptr);
}

TEST_F(NamedCommandTest, PositionsAndSizesOfElementsAndRoot) {
    entityPrimary *a = square(root(), 10, 20, 10, "A");
    square(root(), -5, -30, 5, "B", 2.0);
    int v[6] = {};
    int count = 0;
    // The root group: its top-left corner is the smallest X, largest Y, largest Z.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", -1, "CmdGetPosX", &v[0], "CmdGetPosY", &v[1], "CmdGetPosZ", &v[2],
                             "CmdGetSizeX", &v[3], "CmdGetSizeY", &v[4], "CmdGetSizeZ", &v[5], NULL),
              RUVO_OK);
    EXPECT_EQ((std::vector<int>(v, v + 6)), (std::vector<int>{-5000, 30000, 2000, 250000, 600000, 20000}));

    // Absolute positions of an element; reals come back in micrometres, sizes in 1/10000 mm.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), "CmdSetPosX", -2500, "CmdSetPosY", 1234, "CmdGetPosX",
                             &v[0], "CmdGetPosY", &v[1], "CmdGetSizeX", &v[2], NULL),
              RUVO_OK);
    EXPECT_EQ(v[0], -2500);
    EXPECT_EQ(v[1], 1234);
    EXPECT_EQ(v[2], 100000);
    EXPECT_NEAR(a->cornerBottomRight.x, 7.5, 1e-9);

    // Setting the current position moves nothing but leaves the output to be remade.
    a->updateOutput(true, false, false);
    drvx_matrix before = *a->matrix;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetPosX", -2500, NULL), RUVO_OK);
    EXPECT_TRUE(drvx_matrix_equal(&before, a->matrix));
    EXPECT_EQ(a->outputValid, 0);

    // A group without elements has neither position nor size.
    entityGroup *empty = group(root(), "Empty");
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(empty), "CmdGetPosX", &v[0], NULL), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetPosX", nullptr, NULL), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(NamedCommandTest, ScalingAndSizingKeepTheMiddle) {
    entityPrimary *a = square(root(), 0, 0, 10, "A");
    entityPrimary *b = square(root(), 100, 0, 10, "B");
    entityPrimary *c = square(root(), 200, 0, 10, "C");
    int count = 0, size = 0, scale = 0, sizeY = 0;
    // Scale by 2.5: 10 mm become 25 mm, the middle at 5 mm stays.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), "CmdSetScaleX", 2500000, "CmdGetSizeX", &size,
                             "CmdGetScaleX", &scale, "CmdGetSizeY", &sizeY, NULL),
              RUVO_OK);
    EXPECT_EQ(size, 250000);
    EXPECT_EQ(scale, 2500);  // thousandths, not millionths
    EXPECT_EQ(sizeY, 100000);
    EXPECT_NEAR((a->cornerTopLeft.x + a->cornerBottomRight.x) / 2, 5.0, 1e-9);
    EXPECT_NEAR(a->cornerTopLeft.x, -7.5, 1e-9);
    // The statistics follow: the outline is now 2 x 25 + 2 x 10 mm long.
    EXPECT_NEAR(a->markedLength, 70.0, 1e-6);

    // A size of 2.5 mm (25000) on a 10 mm element scales it by 0.25.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(b), "CmdSetSizeX", 25000, "CmdGetSizeX", &size, "CmdGetScaleX",
                             &scale, NULL),
              RUVO_OK);
    EXPECT_EQ(size, 25000);
    EXPECT_EQ(scale, 250);
    EXPECT_NEAR(b->cornerTopLeft.x, 103.75, 1e-9);

    // Scale 2000000 on an identity matrix reads back as 2000.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(c), "CmdSetScaleY", 2000000, "CmdGetScaleY", &scale, NULL),
              RUVO_OK);
    EXPECT_EQ(scale, 2000);

    // No extent along Z: no factor reaches a size there.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetSizeZ", 10000, NULL), RUVO_ERROR_NOT_APPLICABLE);

    // A group scales its children about the group's middle.
    entityGroup *g = group(root(), "G");
    entityPrimary *g1 = square(g, 0, 0, 10, "G1");
    entityPrimary *g2 = square(g, 30, 0, 10, "G2");
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(g), "CmdSetSizeX", 800000, "CmdGetSizeX", &size, NULL),
              RUVO_OK);
    EXPECT_EQ(size, 800000);
    EXPECT_NEAR(g1->cornerTopLeft.x, -20.0, 1e-9);
    EXPECT_NEAR(g2->cornerBottomRight.x, 60.0, 1e-9);
}

TEST_F(NamedCommandTest, RotationsReadBackNegated) {
    entityPrimary *a = square(root(), 0, 0, 10, "A");
    int count = 0, rot = 0, x = 0;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), "CmdSetRotZ", 90000, "CmdGetRotZ", &rot, NULL), RUVO_OK);
    double az = 0;
    drvx_matrix_get_rotation(a->matrix, nullptr, nullptr, &az);
    EXPECT_EQ(rot, static_cast<int>(std::lround(-az * 1000)));
    EXPECT_EQ(std::abs(rot), 90000);
    // About its own centre: a square stays where it was.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdGetPosX", &x, NULL), RUVO_OK);
    EXPECT_EQ(x, 0);
}

TEST_F(NamedCommandTest, OutputMatrixAndProjectScopes) {
    int count = 0, v = 0;
    // Without the matrix there is nothing to read.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelOutMtx", 0, "CmdGetPosX", &v, NULL), RUVO_ERROR_NO_RESOURCES);
    EXPECT_EQ(count, 2);
    // Positions of the output matrix are relative.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetPosX", 1500, "CmdSetPosX", 1000, "CmdGetPosX", &v, NULL), RUVO_OK);
    EXPECT_EQ(v, 2500);
    ASSERT_NE(g_outMtx, nullptr);
    // Only rotation and position commands act on it.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetScaleX", 2000000, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetSizeX", &v, NULL), RUVO_ERROR_INVALID_INPUT);
    // Rotating about the working area's centre of the selected head (0: -50..50, 50..-50).
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdResetOutMtx", 0, "CmdSelOutMtx", 0, "CmdSetRotZ", 45000, "CmdGetRotZ", &v,
                             "CmdGetPosX", &v, NULL),
              RUVO_OK);
    EXPECT_EQ(v, 0);
    engineExists = true;
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdResetOutMtx", 0, NULL), RUVO_ERROR_NO_DEVICE);
    engineExists = false;
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdResetOutMtx", 0, NULL), RUVO_OK);
    EXPECT_EQ(g_outMtx, nullptr);

    // The project scope moves the root group relatively.
    square(root(), 0, 0, 10, "A");
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelPrj", 0, "CmdSetPosX", 3000, "CmdSetPosX", 3000, "CmdGetPosX", &v, NULL),
              RUVO_OK);
    EXPECT_EQ(v, 6000);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdGetSizeY", &v, NULL), RUVO_OK);
    EXPECT_EQ(v, 100000);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetScaleX", 2000000, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetType", &v, NULL), RUVO_ERROR_INVALID_INPUT);

    // Busy: a marking run refuses changes, reading stays possible.
    markingActive = true;
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetPosX", 3000, NULL), RUVO_ERROR_BUSY);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetPosX", &v, NULL), RUVO_OK);
    EXPECT_EQ(v, 6000);
}

TEST_F(NamedCommandTest, RecordFields) {
    entityPrimary *a = square(root(), 0, 0, 10, "A");
    int count = 0;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), NULL), RUVO_OK);
    // Repeat marks from thickness and Z offset per repeat.
    int repeats = -1, thickness = 0;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetLoopThickness", 1000, "CmdSetLoopZOffsPerRep", 300, "CmdGetLoopRepeat",
                             &repeats, NULL),
              RUVO_OK);
    EXPECT_EQ(repeats, 3);  // ceil(1000 / 300) - 1
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetLoopZOffsPerRep", 0, "CmdGetLoopRepeat", &repeats, NULL), RUVO_OK);
    EXPECT_EQ(repeats, 3);  // a zero offset leaves them
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetLoopZOffsPerRep", 250, "CmdSetLoopRepeat", 0x10004, "CmdGetLoopRepeat",
                             &repeats, "CmdGetLoopThickness", &thickness, NULL),
              RUVO_OK);
    EXPECT_EQ(repeats, 4);  // 16 bits of the value
    EXPECT_EQ(thickness, 1250);

    struct fieldCase {
        const char *set, *get;
        int value, expected;
    } cases[] = {
        {"CmdSetSkipMarks", "CmdGetSkipMarks", 7, 7},
        {"CmdSetSkipOffset", "CmdGetSkipOffset", 0x10002, 2},
        {"CmdSetElemFlags", "CmdGetElemFlags", 0x4005, 0x4005},
        {"CmdSetElemHeadFlags", "CmdGetElemHeadFlags", 0x183, 0x83},
        {"CmdSetUserID", "CmdGetUserID", 42, 42},
        {"CmdSetPen", "CmdGetPen", 1, 1},
        {"CmdSetPenRep", "CmdGetPenRep", 3, 3},
    };
    for (const fieldCase &c : cases) {
        int out = -1;
        EXPECT_EQ(skrv_exec_cmds(&count, c.set, c.value, c.get, &out, NULL), RUVO_OK) << c.set;
        EXPECT_EQ(out, c.expected) << c.get;
    }
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetArrCntX", 3, "CmdSetArrDistY", 12345, NULL), RUVO_OK);
    EXPECT_EQ(a->record.copiesX, 3);
    EXPECT_EQ(a->record.copyDistanceY, 12345);

    // Out of range and null pointers.
    int out = 0;
    const struct {
        const char *name;
        long long value;
    } refused[] = {{"CmdSetUserID", -1}, {"CmdSetPen", 2},     {"CmdSetPen", -1},
                   {"CmdSetPenRep", -1}, {"CmdSelectPen", 10}, {"CmdSelectPen", -1},
                   {"CmdGetUserID", 0},  {"CmdGetPen", 0},     {"CmdGetKind", 0}};
    for (const auto &r : refused)
        EXPECT_EQ(skrv_exec_cmds(&count, r.name, r.value, NULL), RUVO_ERROR_INVALID_INPUT) << r.name << " " << r.value;
    // Pen list 3 is its own slot.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelectPen", 3, "CmdSetPen", 0, "CmdGetPen", &out, NULL), RUVO_OK);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(a->record.pens[3], 0);
    EXPECT_EQ(a->record.pens[0], 1);

    // Busy setters answer 12; the user id has no busy check.
    markingActive = true;
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetSkipMarks", 1, NULL), RUVO_ERROR_BUSY);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetUserID", 5, "CmdGetSkipMarks", &out, NULL), RUVO_OK);
    EXPECT_EQ(out, 7);
}

TEST_F(NamedCommandTest, TypeAndKind) {
    entityPrimary *a = square(root(), 0, 0, 10, "A");
    char kind[100];
    int type = 0, count = 0;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), "CmdGetType", &type, "CmdGetKind", kind, NULL), RUVO_OK);
    EXPECT_EQ(type, ENTITY_TYPE_PRIMARY);
    EXPECT_STREQ(kind, "Static");
    const std::pair<const char *, const char *> kinds[] = {
        {"priplugins/pexo_pri_line.so", "PriLine"},
        {"..\\addplugins\\pexo_add_hatch.dll", "AddHatch"},
        {"C:\\x\\pexo_input_serialnum.dll", "InSerial"},
        {"priplugins/my_own_kind.so", "my_own_kind.so"},
        {"..\\x\\other.dll", "other.dll"},
    };
    for (const auto &k : kinds) {
        writeTextField(a->record.libraryPath, sizeof a->record.libraryPath, k.first);
        ASSERT_EQ(skrv_exec_cmds(&count, "CmdGetKind", kind, NULL), RUVO_OK);
        EXPECT_STREQ(kind, k.second);
    }
}

TEST_F(NamedCommandTest, GeometryArraysCrossTheInterface) {
    auto *e = new entityPrimary(nullptr, project, root());
    root()->addChild(e, nullptr, false, false);
    int count = 0;
    drvx_point *sentinel = reinterpret_cast<drvx_point *>(0x1);
    drvx_point *got = sentinel;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(e), NULL), RUVO_OK);
    // No points: nothing is handed out.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetEntGeomData", &got, NULL), RUVO_ERROR_NO_MORE_DATA);
    EXPECT_EQ(got, sentinel);

    drvx_point *line = drvx_geom_realloc(nullptr, 2);
    line[0] = {1, 2, 0, 0};
    line[1] = {4, 6, 0, DRVX_POINT_LAST};
    int n = 0;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetEntGeomData", line, "CmdSetEntGeomSize", 2, "CmdSetPosX", 10000,
                             "CmdGetEntGeomSize", &n, "CmdGetEntGeomData", &got, NULL),
              RUVO_OK);
    EXPECT_EQ(n, 2);
    ASSERT_NE(got, sentinel);
    EXPECT_EQ(got[1].x, 4.0);
    drvx_geom_release(got);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdGetEntTransGeomData", &got, NULL), RUVO_OK);
    EXPECT_EQ(got[0].x, 10.0);
    EXPECT_EQ(got[1].x, 13.0);
    drvx_geom_release(got);

    // A count beyond the array the element holds is refused; a smaller array
    // takes the count down with it.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetEntGeomSize", 1000, NULL), RUVO_ERROR_INVALID_INPUT);
    drvx_point *one = drvx_geom_realloc(nullptr, 1);
    one[0] = {0, 0, 0, DRVX_POINT_LAST};
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetEntGeomData", one, "CmdGetEntGeomSize", &n, "CmdSetApply", 0, NULL),
              RUVO_OK);
    EXPECT_EQ(n, 1);

    // The matrix in and out, 16 doubles row-major.
    double m[16] = {2, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, back[16] = {};
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetEntMtx", m, "CmdGetEntMtx", back, NULL), RUVO_OK);
    EXPECT_EQ(std::memcmp(m, back, sizeof m), 0);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdResetEntMtx", 0, "CmdGetEntMtx", back, NULL), RUVO_OK);
    EXPECT_EQ(back[0], 1.0);
    EXPECT_EQ(back[3], 0.0);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetEntMtx", nullptr, NULL), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(NamedCommandTest, TreeCommandsWithoutUserInterface) {
    entityGroup *g = group(root(), "G");
    entityPrimary *a = square(root(), 0, 0, 10, "A");
    entityPrimary *b = square(root(), 20, 0, 10, "B");
    int count = 0, selected = -1;
    // Selecting in the project's selection group.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), "CmdSetSelEnt", 1, "CmdIsSelEnt", &selected, NULL),
              RUVO_OK);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetSelEnt", 1, NULL), RUVO_ERROR_INVALID_INPUT);  // already selected
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(b), "CmdSetSelEntInhib", 1, NULL), RUVO_OK);
    EXPECT_EQ(project->selectionGroup->getChildCount(), 2);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetSelEnt", 0, NULL), RUVO_OK);
    EXPECT_EQ(project->selectionGroup->getChildCount(), 0);
    // Selecting replaces the selection.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), "CmdSetSelEnt", 1, "CmdSelEnt", uidOf(b), "CmdSetSelEnt", 1,
                             "CmdSelEnt", uidOf(a), "CmdIsSelEnt", &selected, NULL),
              RUVO_OK);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(project->selectionGroup->getChildCount(), 1);
    // The root stands for the project and never joins the selection.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", -1, "CmdSetSelEnt", 1, NULL), RUVO_ERROR_NOT_APPLICABLE);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), NULL), RUVO_OK);

    // Order inside the group.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdMoveTopBot", -1, NULL), RUVO_OK);
    EXPECT_EQ(root()->children.front(), a);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdMoveUpDown", 1, NULL), RUVO_OK);
    EXPECT_EQ(root()->children[1], a);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdMoveUpDown", 0, NULL), RUVO_ERROR_INVALID_INPUT);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdMoveTopBot", 1, NULL), RUVO_OK);
    EXPECT_EQ(root()->children.back(), a);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdMoveUpDown", 1, NULL), RUVO_ERROR_INVALID_INPUT);  // already last

    // Reparenting: only a group takes an element; a plain element changes nothing.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdReparent", uidOf(b), NULL), RUVO_OK);
    EXPECT_EQ(b->parent, root());
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(g), "CmdReparent", uidOf(a), NULL), RUVO_OK);
    EXPECT_EQ(a->parent, g);
    EXPECT_EQ(g->getChildCount(), 1);
    EXPECT_EQ(root()->getChildCount(), 2);
    // A group never takes itself or a group it lies in.
    entityGroup *inner = group(g, "Inner");
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdReparent", uidOf(g), NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(inner), "CmdReparent", uidOf(g), NULL),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(g->parent, root());
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdReparent", 987654, NULL), RUVO_ERROR_INVALID_INPUT);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdFinalise", 1, NULL), RUVO_OK);

    // Deleting: never the root; the deleted element is no command element any more.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", -1, "CmdDeleteEnt", 1, NULL), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(b), "CmdDeleteEnt", 0, NULL), RUVO_ERROR_INVALID_INPUT);
    const int bUid = uidOf(b);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdDeleteEnt", 1, NULL), RUVO_OK);
    EXPECT_EQ(root()->findByUid(static_cast<uint32_t>(bUid), false), nullptr);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetType", &selected, NULL), RUVO_ERROR_INVALID_INPUT);
    // An element inside a group leaves that group.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), "CmdDeleteEnt", 1, NULL), RUVO_OK);
    EXPECT_EQ(g->getChildCount(), 1);
}

// An element deleted behind the dispatcher's back is recognised instead of used.
TEST_F(NamedCommandTest, CommandElementDeletedMeanwhile) {
    entityPrimary *a = square(root(), 0, 0, 10, "A");
    int count = 0, type = 0;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), NULL), RUVO_OK);
    root()->removeChild(a, true, true);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetType", &type, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(commandState().commandElement, nullptr);
}

TEST_F(NamedCommandTest, EditCommandsGroupDuplicateAndUngroup) {
    entityPrimary *a = square(root(), 0, 0, 10, "A");
    entityPrimary *b = square(root(), 20, 0, 10, "B");
    int count = 0;
    unsigned uid = 0;
    // Element-scope edits need an element; the grouping takes the selection.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelHead", 1, "CmdDuplicateEnt", 1, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGroupSelected", &uid, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(root()->getChildCount(), 2);  // the refused group is not left behind

    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), "CmdDuplicateEnt", 0, NULL), RUVO_ERROR_INVALID_INPUT);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdDuplicateEnt", 1, NULL), RUVO_OK);
    EXPECT_EQ(root()->getChildCount(), 3);

    // A and B into a new group, whose uid comes back.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetSelEnt", 1, "CmdSelEnt", uidOf(b), "CmdSetSelEntInhib", 1, NULL), RUVO_OK);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdGroupSelected", &uid, NULL), RUVO_OK);
    auto *made = asGroup(root()->findByUid(uid, false));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type, ENTITY_TYPE_GROUP);
    EXPECT_EQ(a->parent, made);
    EXPECT_EQ(b->parent, made);
    // The group that holds the command element is dissolved again.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(a), "CmdUnGroupSelected", 0, NULL), RUVO_OK);
    EXPECT_EQ(root()->findByUid(uid, false), nullptr);
    EXPECT_EQ(a->parent, root());
    EXPECT_EQ(b->parent, root());

    // A slice group from the selection; its slice commands answer for slice groups only.
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetSelEnt", 1, "CmdSliceGroupSelected", &uid, NULL), RUVO_OK);
    entityBase *slices = root()->findByUid(uid, false);
    ASSERT_NE(slices, nullptr);
    EXPECT_EQ(slices->type, ENTITY_TYPE_SLICE_GROUP);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(b), "CmdShowSlice", 1, NULL), RUVO_ERROR_INVALID_INPUT);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", int(uid), "CmdShowSlice", 1, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdAutoArr", 0, NULL), RUVO_OK);

    // Tree items need the element tree.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGroupExpSelected", 0, NULL), RUVO_ERROR_NO_RESOURCES);
    // Marking a slice needs the marking engine, and a slice group.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdMarkSlice", 1, NULL), RUVO_ERROR_NO_DEVICE);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uidOf(b), "CmdMarkSlice", 1, NULL), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(NamedCommandTest, DispatcherStateCommands) {
    int count = 0, v = -1;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdCaptureViewWidth", 640, "CmdCaptureViewHeight", 480, "CmdCaptureViewPath",
                             "/tmp/view.png", "CmdSetCardOutpVal", 0x1234, "CmdSetCardOutpMask", 0xFF, NULL),
              RUVO_OK);
    const namedCommandState &s = commandState();
    EXPECT_EQ(s.captureWidth, 640);
    EXPECT_EQ(s.capturePath, "/tmp/view.png");
    EXPECT_EQ(s.cardOutputMask, 0xFF);
    // The card text: its length stays within 0-200.
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetCardOutpStrLen", 250, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(s.cardOutputTextLength, 200);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetCardOutpStrLen", -3, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(s.cardOutputTextLength, 0);
    ASSERT_EQ(
        skrv_exec_cmds(&count, "CmdSetCardOutpStrLen", 3, "CmdSetCardOutpStr", "ABCDE", "CmdGetCardInpVal", &v, NULL),
        RUVO_OK);
    EXPECT_STREQ(s.cardOutputText, "ABC");
    EXPECT_EQ(v, 0);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetCardOutpStr", nullptr, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdCaptureViewPath", nullptr, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetAPIVers", nullptr, NULL), RUVO_ERROR_INVALID_INPUT);
}

// ---------------------------------------------------------------------------
// Element names and uids.

TEST_F(NamedCommandTest, NamesAndUidsInDepthFirstOrder) {
    entityGroup *g = group(root(), "Group");
    entityPrimary *a = square(g, 0, 0, 10, "Alpha");
    entityPrimary *b = square(g, 20, 0, 10, "Beta");
    // The group first, then its two children.
    std::vector<int> uids;
    for (int i = 0;; ++i) {
        int uid = 0;
        const int rc = skrv_list_element_uids(i, &uid);
        if (rc != RUVO_OK) {
            EXPECT_EQ(rc, RUVO_ERROR_NO_RESOURCES);
            break;
        }
        uids.push_back(uid);
    }
    EXPECT_EQ(uids, (std::vector<int>{uidOf(g), uidOf(a), uidOf(b)}));
    char name[64];
    ASSERT_EQ(skrv_list_element_names(1, name, sizeof name), RUVO_OK);
    EXPECT_STREQ(name, "Alpha");
    EXPECT_EQ(skrv_list_element_names(3, name, sizeof name), RUVO_ERROR_NO_RESOURCES);
    EXPECT_EQ(skrv_list_element_names(-1, name, sizeof name), RUVO_ERROR_INVALID_INPUT);

    // Below a group; a primary element without sub-elements has none; other kinds none at all.
    int uid = 0;
    ASSERT_EQ(skrv_list_element_subuids(1, uidOf(g), &uid), RUVO_OK);
    EXPECT_EQ(uid, uidOf(b));
    EXPECT_EQ(skrv_list_element_subuids(2, uidOf(g), &uid), RUVO_ERROR_NO_RESOURCES);
    EXPECT_EQ(skrv_list_element_subuids(0, uidOf(a), &uid), RUVO_ERROR_NO_RESOURCES);
    EXPECT_EQ(skrv_list_element_subuids(0, 999999, &uid), RUVO_ERROR_INVALID_INPUT);
    b->type = ENTITY_TYPE_IMAGE;
    EXPECT_EQ(skrv_list_element_subuids(0, uidOf(b), &uid), RUVO_ERROR_INVALID_INPUT);
    b->type = ENTITY_TYPE_PRIMARY;
    // Sub-elements of a primary element.
    entityGroup *sub = a->ensureSubElements();
    ASSERT_NE(sub, nullptr);
    auto *hatch = new entityPrimary(nullptr, project, a);
    hatch->type = ENTITY_TYPE_ADDITIONAL;
    sub->addChild(hatch, nullptr, false, false);
    ASSERT_EQ(skrv_list_element_subuids(0, uidOf(a), &uid), RUVO_OK);
    EXPECT_EQ(uid, uidOf(hatch));
}

TEST_F(NamedCommandTest, NamesInBothEncodings) {
    entityPrimary *a = square(root(), 0, 0, 10, "Alpha");
    entityPrimary *twin = square(root(), 0, 0, 10, "Alpha");
    char buffer[32];
    int uid = 0;
    // Two alike: the first in depth-first order.
    ASSERT_EQ(skrv_get_element_uid("Alpha", &uid), RUVO_OK);
    EXPECT_EQ(uid, uidOf(a));
    EXPECT_EQ(skrv_get_element_uid("alpha", &uid), RUVO_ERROR_NO_RESOURCES);

    // The first length bytes make the name.
    ASSERT_EQ(skrv_set_element_name(uidOf(a), "Gamma", 3), RUVO_OK);
    ASSERT_EQ(skrv_get_element_name(uidOf(a), buffer, sizeof buffer), RUVO_OK);
    EXPECT_STREQ(buffer, "Gam");
    ASSERT_EQ(skrv_get_element_uid("Alpha", &uid), RUVO_OK);
    EXPECT_EQ(uid, uidOf(twin));

    // UTF-8 in and out; the 8-bit form shows what Latin-1 can hold.
    const char *utf8 = "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC";  // "Grüße €"
    ASSERT_EQ(skrv_set_element_name_utf8(uidOf(twin), utf8, static_cast<int>(std::strlen(utf8))), RUVO_OK);
    ASSERT_EQ(skrv_get_element_name_utf8(uidOf(twin), buffer, sizeof buffer), RUVO_OK);
    EXPECT_STREQ(buffer, utf8);
    ASSERT_EQ(skrv_get_element_name(uidOf(twin), buffer, sizeof buffer), RUVO_OK);
    EXPECT_STREQ(buffer, "Gr\xFC\xDF\x65 ?");
    ASSERT_EQ(skrv_get_element_uid_utf8(utf8, &uid), RUVO_OK);
    EXPECT_EQ(uid, uidOf(twin));
    ASSERT_EQ(skrv_list_element_names_utf8(1, buffer, sizeof buffer), RUVO_OK);
    EXPECT_STREQ(buffer, utf8);
    // A short buffer gets as much as fits, never a cut sequence.
    ASSERT_EQ(skrv_get_element_name_utf8(uidOf(twin), buffer, 4), RUVO_OK);
    EXPECT_STREQ(buffer, "Gr");
    ASSERT_EQ(skrv_get_element_name(uidOf(a), buffer, 3), RUVO_OK);
    EXPECT_STREQ(buffer, "Ga");

    // Bad input and missing elements.
    EXPECT_EQ(skrv_get_element_name(999999, buffer, sizeof buffer), RUVO_ERROR_NO_RESOURCES);
    EXPECT_EQ(skrv_set_element_name(999999, "x", 1), RUVO_ERROR_NO_RESOURCES);
    EXPECT_EQ(skrv_get_element_name(uidOf(a), nullptr, 10), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_set_element_name(uidOf(a), nullptr, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_get_element_uid(nullptr, &uid), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_list_element_uids(0, nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(NamedCommandTest, NoProjectNoElements) {
    projectDataPtr = nullptr;
    int uid = 0, count = 0;
    char buffer[8];
    EXPECT_EQ(skrv_list_element_uids(0, &uid), RUVO_ERROR_NO_RESOURCES);
    EXPECT_EQ(skrv_get_element_name(1, buffer, sizeof buffer), RUVO_ERROR_NO_RESOURCES);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", -1, NULL), RUVO_ERROR_INVALID_INPUT);
    projectDataPtr = project;
}

// ---------------------------------------------------------------------------
// The relay without an event loop runs every command at once.

TEST(CommandRelayDirect, RunsInTheCallerAndRefusesUnknownIds) {
    commandRelay relay;
    EXPECT_EQ(relay.execute(4711, wxString("x")), RUVO_ERROR_INVALID_INPUT);
    int seenValue = -1;
    wxString seenText;
    relay.setHandler(2047, [&](commandRelay::command &c) {
        seenValue = c.value;
        seenText = c.text;
        return 0;
    });
    EXPECT_EQ(relay.execute(2047, 139, wxString("/tmp/a.dxf")), 0);
    EXPECT_EQ(seenValue, 139);
    EXPECT_EQ(seenText, "/tmp/a.dxf");
    relay.setHandler(2030, [](commandRelay::command &c) {
        c.value = 1234;
        return 1;
    });
    int estimate = 0;
    EXPECT_EQ(relay.execute(2030, &estimate), 1);
    EXPECT_EQ(estimate, 1234);
    relay.setHandler(2014, [](commandRelay::command &) -> int { throw std::bad_alloc(); });
    EXPECT_EQ(relay.execute(2014, static_cast<void *>(nullptr)), RUVO_ERROR_NO_MEMORY);
    relay.setHandler(2017, [](commandRelay::command &) { return -5; });
    EXPECT_EQ(relay.execute(2017, static_cast<void *>(nullptr)), RUVO_ERROR_UNDEFINED);
    // A default handler never replaces an installed one.
    relay.setDefaultHandler(2030, [](commandRelay::command &) { return 77; });
    EXPECT_EQ(relay.execute(2030, static_cast<int *>(nullptr)), 1);
    relay.setHandler(2030, nullptr);
    EXPECT_FALSE(relay.hasHandler(2030));
    EXPECT_EQ(relay.run([] { return 5; }), 5);
}

}  // namespace

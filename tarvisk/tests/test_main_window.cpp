// The editor's main window with the engine embedded: start, files, point
// corrections, the mark test and the commands' dialog entries.
#include <algorithm>
#include <vector>

#include "editorWindowFixture.h"

namespace {

// A first start: default place and size, the neutral grid of 130 lines
// across +-32.7675 mm, the Centre tool following the selection, and the
// settings file written at the end.
TEST_F(EditorWindowTest, FirstStartShowsTheNeutralGrid) {
    ASSERT_FALSE(fs::exists(corrui()));
    open();
    EXPECT_EQ(win->GetTitle(), "Tarvisk");
    EXPECT_EQ(win->GetPosition(), wxPoint(20, 10));
    EXPECT_EQ(win->GetSize(), wxSize(1000, 600));
    int count = 0, size = 0;
    drvx_point *points = nullptr;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", int(win->gridElementUid), "CmdGetEntGeomSize", &size,
                             "CmdGetEntGeomData", &points, NULL),
              RUVO_OK);
    ASSERT_EQ(size, 8450);
    double lo = 1e9, hi = -1e9;
    int ends = 0;
    for (int i = 0; i < size; ++i) {
        lo = std::min({lo, points[i].x, points[i].y});
        hi = std::max({hi, points[i].x, points[i].y});
        ends += points[i].flags & DRVX_POINT_LAST ? 1 : 0;
    }
    drvx_geom_release(points);
    EXPECT_EQ(ends, 130);
    EXPECT_DOUBLE_EQ(lo, -32.7675);
    EXPECT_DOUBLE_EQ(hi, 32.7675);
    skrvtest::saveScreenshot(win, out + "/first_start.png");

    EXPECT_FALSE(win->toolBar->GetToolEnabled(ID_CENTRE));
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", int(win->gridElementUid), "CmdSetSelEnt", 1, NULL), RUVO_OK);
    skrvtest::drainEvents(100);
    EXPECT_TRUE(win->toolBar->GetToolEnabled(ID_CENTRE));
    // Moved off the middle, the Centre tool brings the grid back.
    double shifted[16] = {1, 0, 0, 5, 0, 1, 0, -3, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", int(win->gridElementUid), "CmdSetEntMtx", shifted, NULL), RUVO_OK);
    menu(ID_CENTRE);
    skrvtest::drainEvents(200);
    menu(ID_ZOOM_IN);
    menu(ID_ZOOM_OUT);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", int(win->gridElementUid), "CmdSetSelEnt", 0, NULL), RUVO_OK);
    skrvtest::drainEvents(100);
    EXPECT_FALSE(win->toolBar->GetToolEnabled(ID_CENTRE));
    auto neutral = corrtest::newTable();
    drvx_corr_set_neutral(neutral.get());
    EXPECT_LT(nodeDistance(shown(), *neutral), kRounding);

    close();
    const Bytes written = corrtest::readFile(corrui().string());
    ASSERT_EQ(written.size(), 1624u);
    corrUiSettings expect;
    EXPECT_EQ(std::memcmp(written.data(), &expect, 28), 0);
    EXPECT_EQ(std::memcmp(written.data() + 44, reinterpret_cast<const char *>(&expect) + 44, 1624 - 44), 0);
}

// The lines of the grid as the window shows them: rows (or columns) of the
// screenshot where the grid's colour runs across at least half of the
// longest such run, consecutive ones taken as one line.
struct shownLines {
    int count = 0, first = -1, last = -1;
};
shownLines gridLines(const wxImage &picture, bool horizontal) {
    const int along = horizontal ? picture.GetWidth() : picture.GetHeight();
    const int across = horizontal ? picture.GetHeight() : picture.GetWidth();
    std::vector<int> hits(size_t(across), 0);
    for (int i = 0; i < across; ++i)
        for (int j = 0; j < along; ++j) {
            const int x = horizontal ? j : i, y = horizontal ? i : j;
            const int r = picture.GetRed(x, y), g = picture.GetGreen(x, y), b = picture.GetBlue(x, y);
            hits[size_t(i)] += r > 100 && r > g + 60 && r > b + 60;  // the grid's red
        }
    const int longest = *std::max_element(hits.begin(), hits.end());
    shownLines lines;
    bool inLine = false;
    for (int i = 0; i < across; ++i) {
        const bool on = longest > 0 && hits[size_t(i)] * 2 >= longest;
        if (on && !inLine) {
            ++lines.count;
            if (lines.first < 0) lines.first = i;
        }
        if (on) lines.last = i;
        inLine = on;
    }
    return lines;
}

// The whole table is in the view at start, whatever the window's size: all
// 65 row and 65 column lines are on the screen, none at the edge of the
// window, with nothing selected. The window's place comes from the
// settings file, as a user's earlier run left it.
TEST_F(EditorWindowTest, TheWholeTableIsInViewAtStart) {
    const struct {
        const char *name;
        int width, height;
    } cases[] = {{"first_start", 0, 0}, {"low_and_wide", 1200, 420}, {"tall_and_narrow", 760, 900}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.width) {
            corrUiSettings s;
            s.windowX = 30;
            s.windowY = 20;
            s.windowWidth = c.width;
            s.windowHeight = c.height;
            const auto *raw = reinterpret_cast<const uint8_t *>(&s);
            corrtest::writeFile(corrui().string(), Bytes(raw, raw + sizeof s));
        }
        uiSettings() = corrUiSettings();
        open();
        skrvtest::drainEvents(200);
        const std::string path = out + "/start_" + c.name + ".png";
        ASSERT_TRUE(skrvtest::saveScreenshot(win, path));
        wxImage picture;
        ASSERT_TRUE(picture.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
        const shownLines rows = gridLines(picture, true), columns = gridLines(picture, false);
        EXPECT_EQ(rows.count, 65);
        EXPECT_EQ(columns.count, 65);
        EXPECT_GT(rows.first, 0);
        EXPECT_LT(rows.last, picture.GetHeight() - 1);
        EXPECT_GT(columns.first, 0);
        EXPECT_LT(columns.last, picture.GetWidth() - 1);
        // Fitted, not merely small: the table spans most of the view's
        // height or of its width.
        const int spanY = rows.last - rows.first, spanX = columns.last - columns.first;
        EXPECT_TRUE(spanY > picture.GetHeight() * 8 / 10 || spanX > picture.GetWidth() * 5 / 10)
            << spanX << " x " << spanY << " in " << picture.GetWidth() << " x " << picture.GetHeight();
        EXPECT_FALSE(win->toolBar->GetToolEnabled(ID_CENTRE)) << "nothing selected";
        int selected = -1, count = 0;
        EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", int(win->gridElementUid), "CmdIsSelEnt", &selected, NULL),
                  RUVO_OK);
        EXPECT_EQ(selected, 0);
        close();
    }
}

// The view and area commands the editor sends answer as commands that work.
TEST_F(EditorWindowTest, ViewAndAreaCommandsWork) {
    open();
    int count = 0, eaX = 0, eaW = 0;
    char language[12];
    std::memset(language, 'x', sizeof language);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdRedraw", 0, "CmdZoomIn", 0, "CmdZoomOut", 0, "CmdSetZoom", 1500, "CmdZoomWA",
                             0, "CmdZoomElem", int(win->gridElementUid), NULL),
              RUVO_OK);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetEAX", &eaX, "CmdGetEAWidth", &eaW, "CmdGetMachLocale", language, NULL),
              RUVO_OK);
    EXPECT_EQ(eaX, -32000);
    EXPECT_EQ(eaW, 64000);
    EXPECT_EQ(language[11], '\0');
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdSetZoom", 0, NULL), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdZoomElem", 987654, NULL), RUVO_ERROR_NO_MORE_DATA);
}

// A file of 1,624 bytes comes back unchanged, reserved bytes included.
TEST_F(EditorWindowTest, SettingsFileRoundTrip) {
    corrUiSettings s;
    auto *raw = reinterpret_cast<uint8_t *>(&s);
    for (size_t i = 0; i < sizeof s; ++i) raw[i] = uint8_t(i * 13 + 5);
    s.windowX = 40;
    s.windowY = 30;
    s.windowWidth = 900;
    s.windowHeight = 500;
    const Bytes image(raw, raw + sizeof s);
    corrtest::writeFile(corrui().string(), image);
    open();
    EXPECT_EQ(win->GetRect(), wxRect(40, 30, 900, 500));
    EXPECT_EQ(uiSettings().zDistance, s.zDistance);
    close();
    EXPECT_EQ(corrtest::readFile(corrui().string()), image);
}

// 44 bytes: the calculate values and the window; the measured grid keeps
// its start values. Values out of limits are corrected and written so.
TEST_F(EditorWindowTest, ShortSettingsFileAndWindowLimits) {
    corrUiSettings s;
    s.zDistance = 150000;
    s.rotation = -1234;
    s.windowX = 20000;
    s.windowY = 15;
    s.windowWidth = 50;
    s.windowHeight = 450;
    s.measuredGridValid = 1;
    s.measuredGrid[3].x = 7;
    const auto *raw = reinterpret_cast<const uint8_t *>(&s);
    corrtest::writeFile(corrui().string(), Bytes(raw, raw + 44));
    open();
    EXPECT_EQ(uiSettings().zDistance, 150000u);
    EXPECT_EQ(uiSettings().rotation, -1234);
    EXPECT_EQ(uiSettings().measuredGridValid, 0);
    EXPECT_EQ(uiSettings().measuredGrid[3].x, 0);
    EXPECT_EQ(win->GetRect(), wxRect(10, 15, 1010, 450));
    close();
    corrUiSettings back;
    const Bytes written = corrtest::readFile(corrui().string());
    ASSERT_EQ(written.size(), 1624u);
    std::memcpy(&back, written.data(), 1624);
    EXPECT_EQ(back.windowX, 10);
    EXPECT_EQ(back.windowWidth, 1010);
    EXPECT_EQ(back.zDistance, 150000u);
}

// Table to grid and back keeps x, y, z and the fourth values; a move of the
// grid in the engine is baked into the table and leaves the identity.
TEST_F(EditorWindowTest, GridElementAndTable) {
    open();
    auto table = corrtest::newTable();
    corrtest::fillNoise(*table);
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) table->node[r][c].w = r + c;
    ASSERT_EQ(win->tableToGeometry(*table), RUVO_OK);
    auto back = corrtest::newTable();
    *back = *table;
    ASSERT_TRUE(win->geometryToTable(*back));
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            ASSERT_NEAR(back->node[r][c].x, table->node[r][c].x, kRounding);
            ASSERT_NEAR(back->node[r][c].y, table->node[r][c].y, kRounding);
            ASSERT_NEAR(back->node[r][c].z, table->node[r][c].z, kRounding);
            ASSERT_EQ(back->node[r][c].w, r + c);
        }
    double matrix[16] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // 2 mm along X
    int count = 0;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", int(win->gridElementUid), "CmdSetEntMtx", matrix, NULL), RUVO_OK);
    ASSERT_TRUE(win->geometryToTable(*back));
    EXPECT_NEAR(back->node[10][20].x, table->node[10][20].x + 2000, kRounding);
    EXPECT_NEAR(back->node[10][20].y, table->node[10][20].y, kRounding);
    double after[16] = {};
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", int(win->gridElementUid), "CmdGetEntMtx", after, NULL), RUVO_OK);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
}

// Open and save: a ".ctb" keeps the head's flags with field 100000, an
// ".skc" brings its header; Save asks first, then writes to the same file
// the bytes drvx_corr_save_skc writes for the table.
TEST_F(EditorWindowTest, OpenAndSaveCorrectionFiles) {
    corrtest::TempDir dir;
    open();
    menu(ID_SWAP_XY);
    EXPECT_EQ(win->correctionHead.flags, CORR_HEAD_SWAP_XY);
    win->correctionHead.fieldSize = 77000;

    corrtest::Le ctb;
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < CORR_TABLE_NODES; ++k) ctb.u16(uint16_t(30000 + t * 100 + k % 7));
    corrtest::writeFile(dir.file("three.ctb"), ctb.b);
    fileAnswers.push_back(dir.file("three.ctb"));
    menu(ID_OPEN);
    ASSERT_EQ(fileCalls.size(), 1u);
    EXPECT_EQ(fileCalls[0].title, "Load correction file");
    EXPECT_EQ(win->correctionHead.flags, CORR_HEAD_SWAP_XY);
    EXPECT_EQ(win->correctionHead.fieldSize, 100000);
    auto expect = corrtest::newTable();
    ASSERT_EQ(drvx_corr_load_corr65(expect.get(), dir.file("three.ctb").c_str(), 0), RUVO_OK);
    EXPECT_LT(nodeDistance(shown(), *expect), kRounding);
    // The third table is focus data the reader drops: the user is told.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].style & wxICON_WARNING);

    auto skc = corrtest::newTable();
    corrtest::fillNoise(*skc, 300);
    corrHead head{1, 12, 1, {9, 8, 7}, 123000};
    ASSERT_EQ(drvx_corr_save_skc(skc.get(), dir.file("in.skc").c_str(), &head), RUVO_OK);
    win->correctionHead.flags = 0;
    fileAnswers.push_back(dir.file("in.skc"));
    menu(ID_OPEN);
    EXPECT_EQ(win->correctionHead.fieldSize, 123000);
    EXPECT_EQ(win->correctionHead.flags, 1);

    // A file that does not load: an error, and the table shown stays.
    corrtest::writeFile(dir.file("bad.skc"), Bytes(100, 0xFF));
    const corrTable65 before = shown();
    fileAnswers.push_back(dir.file("bad.skc"));
    menu(ID_OPEN);
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_TRUE(boxes.calls()[1].message.StartsWith("Could not load correction file "));
    EXPECT_EQ(nodeDistance(shown(), before), 0);

    fileCalls.clear();
    fileAnswers.push_back(dir.file("out"));
    menu(ID_SAVE);
    ASSERT_EQ(fileCalls.size(), 1u);
    EXPECT_TRUE(fileCalls[0].style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(win->currentCorrectionPath, wxString::FromUTF8(dir.file("out.skc").c_str()));
    menu(ID_SWAP_XY);
    menu(ID_SAVE);
    EXPECT_EQ(fileCalls.size(), 1u);  // the second save asks nothing
    ASSERT_EQ(drvx_corr_save_skc(&shown(), dir.file("expect.skc").c_str(), &win->correctionHead), RUVO_OK);
    EXPECT_EQ(corrtest::readFile(dir.file("out.skc")), corrtest::readFile(dir.file("expect.skc")));
}

// Two swaps give back table and flags.
TEST_F(EditorWindowTest, SwapTwiceRestores) {
    open();
    const corrTable65 before = shown();
    const uint8_t flags = win->correctionHead.flags;
    menu(ID_SWAP_XY);
    EXPECT_GT(nodeDistance(shown(), before), 1000);
    menu(ID_SWAP_XY);
    EXPECT_EQ(nodeDistance(shown(), before), 0);
    EXPECT_EQ(win->correctionHead.flags, flags);
}

// One point corrected: the table changes as drvx_corr_adjust_single says,
// in one undo step that Undo restores and Redo repeats; a command after
// Undo starts from the restored table.
TEST_F(EditorWindowTest, SinglePointCorrectionWithUndoAndRedo) {
    open();
    const corrTable65 before = shown();
    const int steps = undoSteps();
    onModal<DlgCorrSingle>([](DlgCorrSingle *d) {
        type(d->nominalXField, 10);
        type(d->nominalYField, -5);
        type(d->measuredXField, 11);
        type(d->measuredYField, -6);
        d->modeChoice->SetSelection(2);
        press(d, wxID_OK);
    });
    menu(ID_CORRECT_SINGLE);
    EXPECT_EQ(undoSteps(), steps + 1);
    auto expect = corrtest::newTable();
    *expect = before;
    const double nominal[2] = {galvoX(10, -50, 100), galvoY(-5, 50, 100)};
    const double measured[2] = {galvoX(11, -50, 100), galvoY(-6, 50, 100)};
    ASSERT_EQ(drvx_corr_adjust_single(expect.get(), nominal, measured, 1.42, 3), RUVO_OK);
    ASSERT_GT(nodeDistance(*expect, before), 50);
    EXPECT_LT(nodeDistance(shown(), *expect), kRounding);

    menu(ID_UNDO);
    skrvtest::drainEvents(200);
    EXPECT_LT(nodeDistance(shown(), before), kRounding);
    menu(ID_REDO);
    skrvtest::drainEvents(200);
    EXPECT_LT(nodeDistance(shown(), *expect), kRounding);
    menu(ID_UNDO);
    skrvtest::drainEvents(200);
    menu(ID_SWAP_XY);
    menu(ID_SWAP_XY);
    EXPECT_LT(nodeDistance(shown(), before), kRounding);

    // The dialog opens again with what was typed.
    onModal<DlgCorrSingle>([](DlgCorrSingle *d) {
        EXPECT_DOUBLE_EQ(d->measuredXField->GetValue(-2000, 2000), 11);
        press(d, wxID_CANCEL);
    });
    menu(ID_CORRECT_SINGLE);
}

// The size typed in a point dialog changes the head even when the dialog
// is cancelled.
TEST_F(EditorWindowTest, FieldSizeTakenOnCancel) {
    open();
    onModal<DlgCorrSingle>([](DlgCorrSingle *d) {
        type(d->sizeField, 120);
        press(d, wxID_CANCEL);
    });
    menu(ID_CORRECT_SINGLE);
    EXPECT_EQ(win->correctionHead.fieldSize, 120000);
}

// Several points from a measurement table: an edited cell is used, an
// emptied one keeps the file's value; files without pairs and missing
// files are reported.
TEST_F(EditorWindowTest, MultiplePointsFromAMeasurementTable) {
    corrtest::TempDir dir;
    open();
    const corrTable65 before = shown();
    corrtest::writeText(dir.file("m.csv"), "Nom X;Nom Y;Act X;Act Y\n10;10;10.5;10.2\n-20;5;-20.3;5.4\n");
    fileAnswers.push_back(dir.file("m.csv"));
    onModal<DlgCorrMulti>([](DlgCorrMulti *d) {
        EXPECT_EQ(d->table->GetNumberRows(), 2);
        d->table->SetCellValue(0, 2, "10,6");  // a decimal comma typed by hand
        d->table->SetCellValue(1, 3, "");
        press(d, wxID_OK);
    });
    const int steps = undoSteps();
    menu(ID_CORRECT_MULTI);
    EXPECT_EQ(undoSteps(), steps + 1);
    auto expect = corrtest::newTable();
    *expect = before;
    const double pairs[2][4] = {{10, 10, 10.6, 10.2}, {-20, 5, -20.3, 5.4}};
    for (const auto &p : pairs) {
        const double nominal[2] = {galvoX(p[0], -50, 100), galvoY(p[1], 50, 100)};
        const double actual[2] = {galvoX(p[2], -50, 100), galvoY(p[3], 50, 100)};
        ASSERT_EQ(drvx_corr_adjust_single(expect.get(), nominal, actual, 1.42, 3), RUVO_OK);
    }
    EXPECT_LT(nodeDistance(shown(), *expect), kRounding);

    corrtest::writeText(dir.file("h.csv"), "Nom X;Nom Y;Act X;Act Y\n");
    fileAnswers.push_back(dir.file("h.csv"));
    fileAnswers.push_back(dir.file("missing.csv"));
    menu(ID_CORRECT_MULTI);
    menu(ID_CORRECT_MULTI);
    const auto calls = boxes.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, "The table data could not be read, please check the used file format!");
    EXPECT_EQ(calls[1].message, "Could not find file!");
    EXPECT_LT(nodeDistance(shown(), *expect), kRounding);
}

// The mark test starts the designer beside the editor with -c, the
// temporary table, -o, 1 and the project path whole; the temporary file
// holds the current table.
TEST_F(EditorWindowTest, MarkTestStartsTheDesigner) {
    const fs::path log = home / "args.txt";
    setenv("TARVISK_STANDIN_LOG", log.c_str(), 1);
    open();
    menu(ID_SWAP_XY);
    const std::string project = (home / "my project.skrvp").string();
    onModal<DlgTryCorrection>([project](DlgTryCorrection *d) {
        d->projectField->SetValue(wxString::FromUTF8(project.c_str()));
        press(d, wxID_OK);
    });
    menu(ID_TRY_CORRECTION);
    ASSERT_TRUE(skrvtest::waitFor([&] { return fs::exists(log); }, 30000));
    std::ifstream in(log);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    const std::string temp(win->tempCorrectionPath.utf8_str());
    EXPECT_EQ(args, (std::vector<std::string>{"-c", temp, "-o", "1", project}));
    EXPECT_TRUE(temp.size() > 4 && temp.compare(temp.size() - 4, 4, ".skc") == 0);
    corrtest::TempDir dir;
    ASSERT_EQ(drvx_corr_save_skc(&shown(), dir.file("expect.skc").c_str(), &win->correctionHead), RUVO_OK);
    EXPECT_EQ(corrtest::readFile(temp), corrtest::readFile(dir.file("expect.skc")));
    EXPECT_EQ(rememberedProjectPath(), wxString::FromUTF8(project.c_str()));

    // Cancel keeps the remembered path.
    onModal<DlgTryCorrection>([](DlgTryCorrection *d) {
        d->projectField->SetValue("other.skrvp");
        press(d, wxID_CANCEL);
    });
    menu(ID_TRY_CORRECTION);
    EXPECT_EQ(rememberedProjectPath(), wxString::FromUTF8(project.c_str()));
    close();
    EXPECT_FALSE(fs::exists(temp));
}

// The commands of the computing dialogs call their entries: calculate with
// both switches off gives the neutral grid and clears the undo history; a
// rotation is baked into the table.
TEST_F(EditorWindowTest, CalculateNewThroughItsDialogEntry) {
    open();
    calculateChoice answer;
    dialogEntries().calculate = [&answer](wxWindow *, corrHead &, bool focalOnly, calculateChoice &out) {
        EXPECT_FALSE(focalOnly);
        out = answer;
        return true;
    };
    menu(ID_SWAP_XY);
    onModal<DlgCorrSingle>([](DlgCorrSingle *d) {
        type(d->measuredXField, 3);
        press(d, wxID_OK);
    });
    menu(ID_CORRECT_SINGLE);
    ASSERT_GT(undoSteps(), 0);
    answer.pincushion = answer.focal = false;
    boxes.pushAnswer(wxYES);
    menu(ID_CALCULATE_NEW);
    EXPECT_EQ(undoSteps(), 0);
    auto neutral = corrtest::newTable();
    drvx_corr_set_neutral(neutral.get());
    EXPECT_LT(nodeDistance(shown(), *neutral), kRounding);

    answer.pincushion = true;
    answer.rotation = 12.3456;
    boxes.pushAnswer(wxYES);
    menu(ID_CALCULATE_NEW);
    auto base = corrtest::newTable();
    drvx_corr_set_base(base.get(), 2, 3, 200);
    swapTableXY(*base);  // the head's flags say X and Y are swapped
    const double a = 12.3456 * M_PI / 180;
    const corrNode &b = base->node[0][0];
    const corrTable65 &now = shown();
    // Turned about the grid's centre, which the pincushion grid keeps at 0.
    EXPECT_NEAR(std::hypot(now.node[0][0].x, now.node[0][0].y), std::hypot(b.x, b.y), 1.0);
    const double turned = std::atan2(now.node[0][0].y, now.node[0][0].x) - std::atan2(b.y, b.x);
    EXPECT_NEAR(std::fabs(std::remainder(turned, 2 * M_PI)), a, 1e-4);

    // The question answered No changes nothing.
    boxes.pushAnswer(wxNO);
    const corrTable65 before = shown();
    menu(ID_CALCULATE_NEW);
    EXPECT_EQ(nodeDistance(shown(), before), 0);
}

// Quit asks before a changed table is dropped.
TEST_F(EditorWindowTest, QuitAsksForAChangedTable) {
    open();
    menu(ID_QUIT);
    EXPECT_EQ(boxes.count(), 0u);
    skrvtest::drainEvents(200);
    EXPECT_EQ(mainWindow(), nullptr);
    win = nullptr;
    open();
    menu(ID_SWAP_XY);
    boxes.pushAnswer(wxNO);
    EXPECT_FALSE(win->Close(false));
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(mainWindow(), win);
}

// The coordinate panel: labels above each other, three decimals, reads
// limited to the caller's range, and hiding leaves the panel in place.
TEST_F(EditorWindowTest, CoordinatePanel) {
    auto *frame = new wxFrame(nullptr, wxID_ANY, "coord");
    auto *field = new coordField(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, 3, 13, false);
    frame->Show();
    skrvtest::drainEvents(100);
    EXPECT_EQ(field->xField()->GetValue(), "2.000");
    EXPECT_EQ(field->yField()->GetValue(), "3.000");
    EXPECT_LT(field->xField()->GetPosition().y, field->yField()->GetPosition().y);
    EXPECT_GE(field->xField()->GetPosition().x, 13);
    field->setX(70);
    EXPECT_DOUBLE_EQ(field->getX(-50, 50), 50);
    field->setY(-7.25);
    EXPECT_DOUBLE_EQ(field->getY(-50, 50), -7.25);
    EXPECT_TRUE(field->Show(false));
    EXPECT_TRUE(field->IsShown());
    EXPECT_FALSE(field->xField()->IsShown());
    EXPECT_FALSE(field->yField()->IsShown());
    field->Enable(false);
    EXPECT_TRUE(field->IsThisEnabled());
    EXPECT_FALSE(field->xField()->IsThisEnabled());
    frame->Destroy();
    skrvtest::drainEvents(100);
}

// A small scanned picture brings the low-resolution warning, then the grid
// dialog with the grey picture; what that dialog writes is shown. A file
// that is no picture is reported.
TEST_F(EditorWindowTest, ScannedGridCommand) {
    corrtest::TempDir dir;
    open();
    wxImage picture(640, 480);
    picture.SetRGB(wxRect(0, 0, 640, 480), 200, 30, 30);
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(dir.file("grid.png").c_str()), wxBITMAP_TYPE_PNG));
    int calls = 0;
    dialogEntries().scannedGrid = [&calls](wxWindow *, const wxImage &grey, const wxString &, corrTable65 &table,
                                           corrHead &) {
        ++calls;
        EXPECT_EQ(grey.GetWidth(), 640);
        EXPECT_EQ(grey.GetRed(1, 1), grey.GetGreen(1, 1));
        table.node[32][32].x += 500;
        return true;
    };
    const corrTable65 before = shown();
    fileAnswers.push_back(dir.file("grid.png"));
    menu(ID_SCANNED_GRID);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.StartsWith("The resolution of the image is very low"));
    EXPECT_NEAR(shown().node[32][32].x, before.node[32][32].x + 500, kRounding);

    corrtest::writeText(dir.file("no.png"), "not a picture");
    fileAnswers.push_back(dir.file("no.png"));
    menu(ID_SCANNED_GRID);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[1].message, "Image could not be loaded/recognised!");
}

// The rising scale adds an undo step and scales the table as the library
// does; without a dialog the user is told and nothing changes.
TEST_F(EditorWindowTest, RisingScaleThroughItsDialogEntry) {
    open();
    const corrTable65 before = shown();
    dialogEntries().risingScale = nullptr;
    menu(ID_RISING_SCALE);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(nodeDistance(shown(), before), 0);
    dialogEntries().risingScale = [](wxWindow *, double fieldMm, double &factor) {
        EXPECT_DOUBLE_EQ(fieldMm, 100);
        factor = 1.05;
        return true;
    };
    const int steps = undoSteps();
    menu(ID_RISING_SCALE);
    EXPECT_EQ(undoSteps(), steps + 1);
    auto expect = corrtest::newTable();
    *expect = before;
    drvx_corr_set_scale(expect.get(), 1.05);
    EXPECT_LT(nodeDistance(shown(), *expect), kRounding);
}

// Recalculating the focal correction asks first, adds its undo step and
// replaces z as the library does for the head's field; Undo takes it back.
TEST_F(EditorWindowTest, RecalcFocalThroughItsDialogEntry) {
    open();
    dialogEntries().calculate = [](wxWindow *, corrHead &, bool focalOnly, calculateChoice &out) {
        EXPECT_TRUE(focalOnly);
        out.zDistance = 150;
        out.maximumZRange = 100;
        return true;
    };
    const corrTable65 before = shown();
    const int steps = undoSteps();
    boxes.pushAnswer(wxYES);
    menu(ID_RECALC_FOCAL);
    EXPECT_EQ(undoSteps(), steps + 1);
    auto expect = corrtest::newTable();
    *expect = before;
    drvx_corr_set_focal(expect.get(), 150, 100, 100);
    const corrTable65 &now = shown();
    double worst = 0;
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) worst = std::max(worst, std::fabs(now.node[r][c].z - expect->node[r][c].z));
    EXPECT_LT(worst, kRounding);
    EXPECT_NE(expect->node[0][0].z, 0);
    menu(ID_UNDO);
    skrvtest::drainEvents(200);
    EXPECT_NEAR(shown().node[0][0].z, 0, kRounding);
}

// Every step the editor offers to take back is undone and redone exactly:
// the table saved after Undo is byte for byte the one saved before the
// step, the one saved after Redo the one saved after it. "Calculate new"
// starts a new history: Undo is not offered after it, and Ctrl+Z leaves the
// calculated table as it is.
TEST_F(EditorWindowTest, EveryOfferedStepIsUndoneAndRedoneExactly) {
    corrtest::TempDir dir;
    open();
    corrtest::writeText(dir.file("m.csv"), "Nom X;Nom Y;Act X;Act Y\n10;10;10.5;10.2\n-20;5;-20.3;5.4\n");
    dialogEntries().calculate = [](wxWindow *, corrHead &, bool focalOnly, calculateChoice &out) {
        out = calculateChoice();
        out.pincushion = !focalOnly;
        out.focal = true;
        out.zDistance = 150;
        out.maximumZRange = 100;
        out.rotation = focalOnly ? 0 : 2.5;
        return true;
    };
    dialogEntries().spatial = [](wxWindow *, spatialChoice &out) {
        out.position = 1;
        out.expectedLength = 50;
        out.measuredLength = 49;
        return true;
    };
    dialogEntries().risingScale = [](wxWindow *, double, double &factor) {
        factor = 1.03;
        return true;
    };
    int saves = 0;
    auto save = [&] {
        const std::string path = dir.file("t" + std::to_string(saves++) + ".skc");
        EXPECT_TRUE(win->saveCorrectionFile(wxString::FromUTF8(path.c_str()), false));
        return corrtest::readFile(path);
    };
    auto offered = [&](int id) {
        win->UpdateWindowUI();
        return win->menuBar->IsEnabled(id);
    };
    struct step {
        const char *name;
        std::function<void()> run;
    };
    const std::vector<step> steps = {
        {"Correct multiple points",
         [&] {
             fileAnswers.push_back(dir.file("m.csv"));
             onModal<DlgCorrMulti>([](DlgCorrMulti *d) {
                 d->table->SetCellValue(0, 2, "10,6");
                 press(d, wxID_OK);
             });
             menu(ID_CORRECT_MULTI);
         }},
        {"Correct single point",
         [&] {
             onModal<DlgCorrSingle>([](DlgCorrSingle *d) {
                 type(d->nominalXField, 10);
                 type(d->nominalYField, -5);
                 type(d->measuredXField, 11);
                 type(d->measuredYField, -6);
                 press(d, wxID_OK);
             });
             menu(ID_CORRECT_SINGLE);
         }},
        {"Recalc focal correction",
         [&] {
             boxes.pushAnswer(wxYES);
             menu(ID_RECALC_FOCAL);
         }},
        {"Apply spatial correction", [&] { menu(ID_SPATIAL); }},
        {"Apply rising scale", [&] { menu(ID_RISING_SCALE); }},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        const Bytes before = save();
        const int held = undoSteps();
        s.run();
        ASSERT_EQ(undoSteps(), held + 1);
        const Bytes after = save();
        ASSERT_NE(after, before);
        ASSERT_TRUE(offered(ID_UNDO));
        menu(ID_UNDO);
        skrvtest::drainEvents(200);
        EXPECT_EQ(save(), before);
        ASSERT_TRUE(offered(ID_REDO));
        menu(ID_REDO);
        skrvtest::drainEvents(200);
        EXPECT_EQ(save(), after);
    }

    // Calculate new, with a rotation baked in: nothing of it or before it
    // is offered for Undo.
    boxes.pushAnswer(wxYES);
    menu(ID_CALCULATE_NEW);
    const Bytes calculated = save();
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(offered(ID_UNDO));
    EXPECT_FALSE(offered(ID_REDO));
    menu(ID_UNDO);  // Ctrl+Z as the accelerator delivers it
    skrvtest::drainEvents(200);
    EXPECT_EQ(save(), calculated);
    // The next offered step is taken back to the calculated table.
    menu(ID_RISING_SCALE);
    ASSERT_TRUE(offered(ID_UNDO));
    menu(ID_UNDO);
    skrvtest::drainEvents(200);
    EXPECT_EQ(save(), calculated);
}

// A file that does not load says why: missing, empty, truncated, not a
// correction table; the table shown stays.
TEST_F(EditorWindowTest, AFileThatDoesNotLoadSaysWhy) {
    corrtest::TempDir dir;
    open();
    auto table = corrtest::newTable();
    corrtest::fillNoise(*table, 300);
    corrHead head{1, 12, 0, {0, 0, 0}, 100000};
    ASSERT_EQ(drvx_corr_save_skc(table.get(), dir.file("whole.skc").c_str(), &head), RUVO_OK);
    const Bytes whole = corrtest::readFile(dir.file("whole.skc"));
    corrtest::writeFile(dir.file("empty.skc"), Bytes());
    corrtest::writeFile(dir.file("cut.skc"), Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    corrtest::writeText(dir.file("notes.xml"), "These are notes, not a table.\n");
    corrtest::writeText(dir.file("picture.png"), "not even a picture");
    // Short text under the extensions of tables: not cut tables.
    corrtest::writeText(dir.file("note.skc"), "just a few words here.\n");  // 23 bytes
    corrtest::writeText(dir.file("list.scor"), "X-0-0=1\nY-0-0=2\n");
    {
        // A table of floats whose first node holds NaN and the largest float.
        corrtest::Le le;
        le.zeros(2048).f32(NAN).f32(3.4e38f).f32(0).f32(0);
        for (int k = 1; k < CORR_TABLE_NODES; ++k) le.f32(1).f32(1).f32(0).f32(0);
        corrtest::writeFile(dir.file("values.crt"), le.b);
        // The largest float alone.
        corrtest::Le large;
        large.zeros(2048);
        for (int k = 0; k < CORR_TABLE_NODES; ++k) large.f32(1).f32(k == 99 ? 3.4e38f : 1).f32(0).f32(0);
        corrtest::writeFile(dir.file("large.crt"), large.b);
    }
    const struct {
        const char *file;
        const char *reason;
    } cases[] = {
        {"missing.skc", "The file does not exist."},
        {"empty.skc", "The file is empty."},
        {"cut.skc", "The file is truncated: it ends before its correction table is complete."},
        {"notes.xml", "The file is not a correction table of a known format."},
        {"picture.png", "The file is not a correction table of a known format."},
        {"note.skc", "The file is not a correction table of a known format."},
        {"list.scor", "The file is not a correction table of a known format."},
        {"values.crt", "The file holds values that are not finite numbers or lie outside the range of a correction "
                       "table."},
        {"large.crt", "The file holds values that are not finite numbers or lie outside the range of a correction "
                      "table."},
    };
    const corrTable65 before = shown();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const size_t shownBoxes = boxes.calls().size();
        fileAnswers.push_back(dir.file(c.file));
        menu(ID_OPEN);
        ASSERT_EQ(boxes.calls().size(), shownBoxes + 1);
        const wxString text = boxes.calls().back().message;
        EXPECT_TRUE(boxes.calls().back().style & wxICON_ERROR);
        EXPECT_EQ(text, "Could not load correction file " + wxString::FromUTF8(dir.file(c.file).c_str()) + "\n" +
                            c.reason);
        EXPECT_EQ(nodeDistance(shown(), before), 0);
    }
}

}  // namespace

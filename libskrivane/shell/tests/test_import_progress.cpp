// Long imports in the designer, as a user meets them: a large drawing or
// mesh chosen through the menu shows the import's progress window, whose
// Cancel stops the reader in the middle of the file and leaves the project
// as it was (saved byte for byte the same, no element, no undo step, no
// error box); the next import works as before, and a quick one shows no
// window at all. The large files are written into the test's folder and
// removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/radiobut.h>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/gauge.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "designerSession.h"
#include "import/mesh/ui/DlgImportSliceable.h"
#include "import/ui/importProgressWindow.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/pictures.h"

namespace fs = std::filesystem;

namespace {

using namespace designertest;

// Watches for the import's progress window; when it shows, notes what it
// shows and (unless told to wait) presses its Cancel button as a user does.
struct progressWindowUser : public wxEventFilter {
    explicit progressWindowUser(bool pressCancel) : press(pressCancel) { addEngineFilter(this); }
    ~progressWindowUser() override { removeEngineFilter(this); }
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
        auto *window = dynamic_cast<importProgressWindow *>(event.GetEventObject());
        if (!window) return Event_Skip;
        ++shown;
        for (wxWindow *child : window->GetChildren())
            if (auto *gauge = dynamic_cast<wxGauge *>(child)) {
                value = gauge->GetValue();
                range = gauge->GetRange();
            }
        mainWindowTakesInput = mainWindowPtr->IsEnabled();
        if (press) {
            wxWindow *cancel = window->FindWindow(wxID_CANCEL);
            if (!cancel) return Event_Skip;
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
        }
        return Event_Skip;
    }
    const bool press;
    std::atomic<int> shown{0};
    int value = -1, range = 0;
    bool mainWindowTakesInput = true;
};

// Follows the gauge of the import's progress window: every value it shows,
// with the window's title and text then; presses Cancel (unless pressAt is
// negative) the first time the gauge shows more than pressAt, or shows one
// value for the repeatAt-th time in a row (a reader waiting on a library).
struct gaugeUser {
    struct shown {
        wxString title, message;
        int value;
        bool windowStopping;
    };
    explicit gaugeUser(int pressAt, int repeatAt = 0) : at(pressAt), repeats(repeatAt) {
        runInEngineThread([this] {
            importProgressShown() = [this](importProgressWindow *window, int value) { onShown(window, value); };
        });
    }
    ~gaugeUser() {
        runInEngineThread([] { importProgressShown() = nullptr; });
    }
    void onShown(importProgressWindow *window, int value) {
        wxWindow *text = window->FindWindow("message");
        seen.push_back({window->GetTitle(), text ? text->GetLabel() : wxString(), value, window->cancelPressed()});
        if (pressedAt >= 0 || at < 0) return;
        same = seen.size() > 1 && seen[seen.size() - 2].value == value ? same + 1 : 1;
        if (value <= at && !(repeats > 0 && same >= repeats)) return;
        pressedAt = value;
        if (wxWindow *cancel = window->FindWindow(wxID_CANCEL)) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
        }
        // What the window says right after the press.
        for (wxWindow *child : window->GetChildren())
            if (child->GetLabel().Contains("Stopping")) saysStopping = true;
    }
    // Each title's values only rise (a new title may start again from 0).
    bool risesWithinEachTitle() const {
        for (size_t i = 1; i < seen.size(); ++i)
            if (seen[i].title == seen[i - 1].title && seen[i].value < seen[i - 1].value) return false;
        return true;
    }
    const int at, repeats;
    int same = 0;
    int pressedAt = -1;
    bool saysStopping = false;
    std::vector<shown> seen;
};

// Counts the parameter dialogs of imports that were opened.
struct parameterDialogs : public wxEventFilter {
    parameterDialogs() { addEngineFilter(this); }
    ~parameterDialogs() override { removeEngineFilter(this); }
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
        auto *dialog = dynamic_cast<wxDialog *>(event.GetEventObject());
        if (dialog && dialog->GetTitle().Contains("Import Parameters")) ++opened;
        return Event_Skip;
    }
    std::atomic<int> opened{0};
};

std::string readAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Large files, written quickly through one buffer.
class bigFile {
  public:
    explicit bigFile(const fs::path &path) : out(fopen(path.c_str(), "wb")) {}
    ~bigFile() {
        if (out) fclose(out);
    }
    template <class... A>
    void put(const char *format, A... a) {
        fprintf(out, format, a...);
    }
    void bytes(const void *data, size_t n) { fwrite(data, 1, n, out); }

  private:
    FILE *out;
};

void dxfStart(bigFile &f) {
    f.put("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
}
void dxfEnd(bigFile &f) { f.put("0\nENDSEC\n0\nEOF\n"); }

// About 50 MB of drawing: polylines of 1,000 corners each.
void writeLargeDxf(const fs::path &path) {
    bigFile f(path);
    dxfStart(f);
    for (int p = 0; p < 2000; ++p) {
        f.put("0\nLWPOLYLINE\n8\n0\n90\n1000\n70\n0\n");
        for (int i = 0; i < 1000; ++i) f.put("10\n%.4f\n20\n%.4f\n", i * 0.05, p * 0.025 + (i % 7) * 0.001);
    }
    dxfEnd(f);
}

// 200,000 lines, each its own entity.
void writeLineDrawing(const fs::path &path) {
    bigFile f(path);
    dxfStart(f);
    for (int i = 0; i < 200000; ++i)
        f.put("0\nLINE\n8\n0\n10\n%.3f\n20\n%.3f\n30\n0.0\n11\n%.3f\n21\n%.3f\n31\n0.0\n", (i % 500) * 0.1,
              (i / 500) * 0.1, (i % 500) * 0.1 + 0.05, (i / 500) * 0.1 + 0.05);
    dxfEnd(f);
}

// 1,000,000 triangles of a binary STL grid.
void writeLargeStl(const fs::path &path) {
    bigFile f(path);
    char header[80];
    memset(header, ' ', sizeof header);
    memcpy(header, "binary grid", 11);
    f.bytes(header, sizeof header);
    const uint32_t count = 1000000;
    f.bytes(&count, 4);
    std::vector<uint8_t> record(50, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const float x = float(i % 1000) * 0.05f, y = float(i / 1000) * 0.05f;
        const float v[12] = {0, 0, 1, x, y, 0, x + 0.05f, y, 0, x, y + 0.05f, 0.01f};
        memcpy(record.data(), v, sizeof v);
        f.bytes(record.data(), record.size());
    }
}

// A box 10 x 10 mm and 500 mm tall: twelve triangles, read at once, that
// the slicing cuts into hundreds of layers.
void writeTallBox(const fs::path &path) {
    bigFile f(path);
    char header[80];
    memset(header, ' ', sizeof header);
    memcpy(header, "binary box", 10);
    f.bytes(header, sizeof header);
    const float c[8][3] = {{0, 0, 0},   {10, 0, 0},   {10, 10, 0},   {0, 10, 0},
                           {0, 0, 500}, {10, 0, 500}, {10, 10, 500}, {0, 10, 500}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    const uint32_t count = 12;
    f.bytes(&count, 4);
    for (const auto &t : faces) {
        float record[12] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) memcpy(&record[3 + 3 * k], c[t[k]], sizeof c[0]);
        f.bytes(record, sizeof record);
        f.bytes("\0\0", 2);
    }
}

// w x h pixels of colour noise.
wxImage noise(int w, int h) {
    wxImage image(w, h, false);
    unsigned char *rgb = image.GetData();
    uint32_t seed = 1;
    for (size_t i = 0; i < size_t(w) * size_t(h) * 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        rgb[i] = (unsigned char)(seed >> 24);
    }
    return image;
}

// 5,000 x 4,000 pixels of noise (60 MB of pixels), packed quickly, in the
// format of the file's suffix.
void writeLargePicture(const fs::path &path) {
    const wxBitmapType type = path.extension() == ".jpg" ? wxBITMAP_TYPE_JPEG : wxBITMAP_TYPE_PNG;
    if (!wxImage::FindHandler(type)) wxInitAllImageHandlers();
    wxImage image = noise(5000, 4000);
    image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 1);
    image.SaveFile(wxString::FromUTF8(path.c_str()), type);
}

// 3,000 x 3,000 pixels of noise in 256 colours as a GIF (about 10 MB of codes).
void writeLargeGif(const fs::path &path) {
    wxImage image = noise(3000, 3000);
    unsigned char *rgb = image.GetData();
    for (size_t i = 0; i < size_t(3000) * 3000; ++i) {
        rgb[3 * i + 1] = (unsigned char)(rgb[3 * i] * 7);
        rgb[3 * i + 2] = (unsigned char)(rgb[3 * i] * 13);
    }
    std::ofstream(path, std::ios::binary) << skrvtest::gifOf(image);
}

// 4,000 x 3,000 pixels of noise as a JPEG in several scans, which the
// library takes in whole before its first row.
void writeLargeProgressive(const fs::path &path) {
    std::ofstream(path, std::ios::binary) << skrvtest::jpegOf(noise(4000, 3000), skrvtest::jpegKind::progressive);
}

// An XPS package whose page holds 300,000 lines (about 20 MB of text, deflated).
void writeLargeXps(const fs::path &path) {
    wxFFileOutputStream out(wxString::FromUTF8(path.c_str()));
    wxZipOutputStream zip(out, 1);
    zip.PutNextEntry("Documents/1/Pages/1.fpage");
    std::string block = "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\">\n";
    char line[128];
    for (int i = 0; i < 300000; ++i) {
        block.append(line, size_t(snprintf(line, sizeof line, "<Path Stroke=\"#FF000000\" Data=\"M %d,%d L %d,%d\"/>\n",
                                           i % 500, i / 500, i % 500 + 3, i / 500)));
        if (block.size() >= (1u << 20)) {
            zip.Write(block.data(), block.size());
            block.clear();
        }
    }
    block += "</FixedPage>\n";
    zip.Write(block.data(), block.size());
    zip.Close();
}

// A package whose model is a strip of 1,000,000 triangles (about 60 MB of
// text, deflated).
void writeLargePackage(const fs::path &path) {
    wxFFileOutputStream out(wxString::FromUTF8(path.c_str()));
    wxZipOutputStream zip(out, 1);
    zip.PutNextEntry("3D/3dmodel.model");
    std::string block = "<?xml version=\"1.0\"?>\n<model unit=\"millimeter\"><resources><object id=\"1\"><mesh><vertices>\n";
    const int count = 1000000;
    char line[96];
    auto flush = [&](bool always) {
        if (!always && block.size() < (1u << 20)) return;
        zip.Write(block.data(), block.size());
        block.clear();
    };
    for (int i = 0; i < count + 2; ++i) {
        block.append(line, size_t(snprintf(line, sizeof line, "<vertex x=\"%d\" y=\"%d\" z=\"%d\"/>\n", i / 2, i % 2, i % 3)));
        flush(false);
    }
    block += "</vertices><triangles>\n";
    for (int i = 0; i < count; ++i) {
        block.append(line,
                     size_t(snprintf(line, sizeof line, "<triangle v1=\"%d\" v2=\"%d\" v3=\"%d\"/>\n", i, i + 1, i + 2)));
        flush(false);
    }
    block += "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>\n";
    flush(true);
    zip.Close();
}

// A mesh that only the mesh library reads (a text DirectX file): a strip of
// 600,000 triangles.
void writeLibraryMesh(const fs::path &path) {
    bigFile f(path);
    const int count = 600000;
    f.put("xof 0302txt 0064\nMesh strip {\n%d;\n", count + 2);
    for (int i = 0; i < count + 2; ++i) f.put("%d.0;%d.0;%d.0;%s\n", i / 2, i % 2, i % 3, i + 1 < count + 2 ? "," : ";");
    f.put("%d;\n", count);
    for (int i = 0; i < count; ++i) f.put("3;%d,%d,%d;%s\n", i, i + 1, i + 2, i + 1 < count ? "," : ";");
    f.put("}\n");
}

// About 50 MB of text that no reader takes.
void writeLargeText(const fs::path &path) {
    bigFile f(path);
    const std::string line(99, 'x');
    for (int i = 0; i < 500000; ++i) f.put("%s\n", line.c_str());
}

// A drawing cut off in its first entity: every reader refuses it.
void writeDamagedDxf(const fs::path &path) {
    bigFile f(path);
    dxfStart(f);
    f.put("0\nLWPOLYLINE\n8\n0\n90\n");
}

// A small drawing: one square.
void writeSmallDxf(const fs::path &path) {
    bigFile f(path);
    dxfStart(f);
    f.put("0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n0\n20\n0\n10\n40\n20\n0\n10\n40\n20\n20\n10\n0\n20\n20\n");
    dxfEnd(f);
}

class ImportProgressTest : public DesignerSession {
  protected:
    ImportProgressTest() : DesignerSession("import_progress") {}
    void SetUp() override {
        DesignerSession::SetUp();
        files = base / "files";
        fs::create_directories(files);
        // The start's own boxes (the greeting) are answered and recorded too.
        boxes = std::make_unique<skrvtest::MessageBoxRecorder>();
        startAsTheDesigner();
        shownAtStart = boxes->count();
    }
    void TearDown() override {
        setDelay(500);
        DesignerSession::TearDown();
        boxes.reset();
        fs::remove_all(files);
    }
    // The message boxes shown since the start.
    std::vector<ruvoMessageBoxCall> newBoxes() const {
        const std::vector<ruvoMessageBoxCall> all = boxes->calls();
        return std::vector<ruvoMessageBoxCall>(all.begin() + long(shownAtStart), all.end());
    }
    // How long an import runs before its window shows; 0: at its second
    // report, so that the window of any large file is seen.
    static void setDelay(int ms) {
        runInEngineThread([ms] { importProgressDelayMs() = ms; });
    }
    static size_t elements() {
        size_t n = 0;
        runInEngineThread([&] { n = projectDataPtr->rootGroup->getChildCount(); });
        return n;
    }
    static size_t undoSteps() {
        size_t n = 0;
        runInEngineThread([&] { n = projectDataPtr->undoStepNames ? projectDataPtr->undoStepNames->size() : 0; });
        return n;
    }
    // The points of the project's first element.
    static uint32_t firstPoints() {
        uint32_t n = 0;
        runInEngineThread([&] { n = projectDataPtr->rootGroup->children.front()->pointCount; });
        return n;
    }
    static size_t redoSteps() {
        size_t n = 0;
        runInEngineThread([&] { n = projectDataPtr->redoStepNames ? projectDataPtr->redoStepNames->size() : 0; });
        return n;
    }
    // The Edit menu's command as a click on it sends it: its result.
    static int menu(int id) {
        int result = -1;
        runInEngineThread([&] {
            switcherPtr->resetCommandResult();
            wxCommandEvent event(wxEVT_MENU, id);
            event.SetEventObject(mainWindowPtr);
            mainWindowPtr->GetEventHandler()->ProcessEvent(event);
            result = switcherPtr->getCommandResult();
        });
        return result;
    }
    std::string savedProject(const char *name) {
        const fs::path path = files / name;
        EXPECT_EQ(exec("CmdSavePrj", path), 1);
        return readAll(path);
    }
    fs::path files;
    std::unique_ptr<skrvtest::MessageBoxRecorder> boxes;
    size_t shownAtStart = 0;
};

// Cancel in the middle of each large file: nothing of the import stays and
// the project is saved as before; a small drawing imported next arrives as
// it always does, without a window.
TEST_F(ImportProgressTest, CancelInTheProgressWindowLeavesTheProjectAsItWas) {
    const struct {
        const char *name;
        void (*write)(const fs::path &);
    } cases[] = {{"large.dxf", &writeLargeDxf}, {"lines.dxf", &writeLineDrawing}, {"grid.stl", &writeLargeStl}};
    const fs::path small = files / "small.dxf";
    writeSmallDxf(small);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = files / c.name;
        c.write(file);
        const std::string before = savedProject("before.skrvp");
        const size_t elementsBefore = elements(), stepsBefore = undoSteps();
        setDelay(0);
        {
            progressWindowUser user(true);
            importByMenu(file);
            EXPECT_EQ(user.shown, 1) << "the progress window showed once";
            EXPECT_GT(user.value, 0) << "it showed what was read";
            EXPECT_LT(user.value, user.range) << "Cancel came before the end of the file";
            EXPECT_FALSE(user.mainWindowTakesInput) << "the main window waits while the import reads";
        }
        fs::remove(file);
        EXPECT_EQ(elements(), elementsBefore);
        EXPECT_EQ(undoSteps(), stepsBefore);
        EXPECT_TRUE(savedProject("after.skrvp") == before) << "the saved project changed";
        bool enabled = false;
        runInEngineThread([&] { enabled = mainWindowPtr->IsEnabled(); });
        EXPECT_TRUE(enabled) << "the main window takes input again";

        // The next import: a small drawing that ends before the window's
        // delay shows no window. The delay is far above the import's time so
        // that a slow or busy machine cannot make the window due.
        setDelay(60000);
        progressWindowUser user(false);
        importByMenu(small);
        setDelay(500);
        EXPECT_EQ(user.shown, 0);
        EXPECT_EQ(elements(), elementsBefore + 1);
        EXPECT_EQ(undoSteps(), stepsBefore + 1);
    }
    for (const ruvoMessageBoxCall &box : newBoxes()) ADD_FAILURE() << "message box: " << box.message;
}

// Left alone, the window follows a long import to its end: the drawing
// arrives whole and can be taken back in one step.
TEST_F(ImportProgressTest, ALongImportShowsItsProgressAndFinishes) {
    const fs::path file = files / "lines.dxf";
    writeLineDrawing(file);
    const size_t steps = undoSteps();
    setDelay(0);
    progressWindowUser user(false);
    importByMenu(file);
    EXPECT_EQ(user.shown, 1);
    ASSERT_EQ(elements(), 1u);
    uint32_t points = 0;
    bool windowLeft = true;
    runInEngineThread([&] {
        points = projectDataPtr->rootGroup->children.front()->pointCount;
        windowLeft = false;
        for (wxWindow *w : wxTopLevelWindows)
            if (dynamic_cast<importProgressWindow *>(w) && w->IsShown()) windowLeft = true;
    });
    EXPECT_EQ(points, 400000u);
    EXPECT_FALSE(windowLeft) << "the progress window is gone";
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(newBoxes().empty());
}

// A large file that no reader takes is stopped while it is still being
// read: no reader runs, no error box, nothing changes.
TEST_F(ImportProgressTest, CancelWhileTheFileIsReadStopsBeforeAnyReader) {
    const fs::path file = files / "large.txt";
    writeLargeText(file);
    const std::string before = savedProject("before.skrvp");
    const size_t elementsBefore = elements(), stepsBefore = undoSteps();
    setDelay(0);
    {
        progressWindowUser user(true);
        importByMenu(file);
        EXPECT_EQ(user.shown, 1) << "the progress window showed while the file was read";
        EXPECT_LT(user.value, user.range / 10) << "the reading is the first tenth of the gauge";
    }
    EXPECT_EQ(elements(), elementsBefore);
    EXPECT_EQ(undoSteps(), stepsBefore);
    EXPECT_TRUE(savedProject("after.skrvp") == before) << "the saved project changed";
    for (const ruvoMessageBoxCall &box : newBoxes()) ADD_FAILURE() << "message box: " << box.message;
}

// A mesh sliced as it arrives (the project slices meshes on change): the
// window follows the slicing, and Cancel there takes a new slice group back
// whole, or leaves a slice group the mesh was added to its old layers and
// meshes.
TEST_F(ImportProgressTest, CancelWhileAMeshIsSlicedLeavesTheProjectAsItWas) {
    runInEngineThread([] { projectDataPtr->settings.settingsFlags |= 0x8000; });
    const fs::path file = files / "tall.stl";
    writeTallBox(file);
    const std::string before = savedProject("before.skrvp");
    const size_t elementsBefore = elements(), stepsBefore = undoSteps();
    setDelay(0);
    {
        progressWindowUser user(true);
        importByMenu(file);
        EXPECT_EQ(user.shown, 1) << "the progress window showed while the mesh was sliced";
    }
    EXPECT_EQ(elements(), elementsBefore);
    EXPECT_EQ(undoSteps(), stepsBefore);
    EXPECT_TRUE(savedProject("after.skrvp") == before) << "the saved project changed";
    for (const ruvoMessageBoxCall &box : newBoxes()) ADD_FAILURE() << "message box: " << box.message;

    // Left alone, the same import slices the mesh whole.
    setDelay(500);
    progressWindowUser watcher(false);
    importByMenu(file);
    ASSERT_EQ(elements(), elementsBefore + 1);
    size_t layers = 0, meshes = 0;
    auto count = [&] {
        runInEngineThread([&] {
            entityGroup *group = asGroup(projectDataPtr->rootGroup->children.back());
            layers = group->children.size();
            meshes = group->getSubElements() ? group->getSubElements()->children.size() : 0;
        });
    };
    count();
    EXPECT_GT(layers, 400u);
    const size_t layersBefore = layers, meshesBefore = meshes;

    // The same mesh added to that group through the canvas's "Import data",
    // stopped while the group is sliced anew: its old layers and its one
    // mesh stay.
    runInEngineThread([] { switcherPtr->selectElement(projectDataPtr->rootGroup->children.back(), true, false); });
    const std::string sliced = savedProject("sliced.skrvp");
    const size_t stepsSliced = undoSteps();
    setDelay(0);
    {
        progressWindowUser user(true);
        importDialogAnswer answer;
        ruvoFileDialogSetTestHook([file](const ruvoFileDialogCall &) {
            wxArrayString chosen;
            chosen.Add(wxString::FromUTF8(file.string()));
            return chosen;
        });
        runInEngineThread([] {
            wxCommandEvent event(wxEVT_MENU, CANVAS_MENU_IMPORT_DATA);
            switcherPtr->getDrawCanvas()->GetEventHandler()->ProcessEvent(event);
        });
        ruvoFileDialogSetTestHook(ruvoFileDialogHook());
        EXPECT_EQ(user.shown, 1) << "the progress window showed while the group was sliced";
    }
    setDelay(500);
    count();
    EXPECT_EQ(layers, layersBefore);
    EXPECT_EQ(meshes, meshesBefore);
    EXPECT_EQ(undoSteps(), stepsSliced);
    EXPECT_TRUE(savedProject("sliced-after.skrvp") == sliced) << "the saved project changed";
    for (const ruvoMessageBoxCall &box : newBoxes()) ADD_FAILURE() << "message box: " << box.message;
}

// Cancel while a large picture is decoded or a large package unpacked: the
// reader stops there (its parameter dialog never opens), the gauge only
// rose up to then, and the project is saved as it was. The GIF's codes are
// unpacked and the progressive JPEG's scans taken in by the engine's own
// decoders; the XPS page is unpacked before its dialog is asked.
TEST_F(ImportProgressTest, CancelWhileAPictureIsDecodedOrAPackageUnpackedLeavesTheProjectAsItWas) {
    const struct {
        const char *name;
        void (*write)(const fs::path &);
        int phaseEnd;  // where the gauge stands when the decoding or unpacking is over
    } cases[] = {{"large.png", &writeLargePicture, 550},
                 {"large.jpg", &writeLargePicture, 550},
                 {"large.gif", &writeLargeGif, 550},
                 // The scans are three quarters of the decoding.
                 {"progressive.jpg", &writeLargeProgressive, 437},
                 {"large.3mf", &writeLargePackage, 325},
                 {"large.xps", &writeLargeXps, 325}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = files / c.name;
        c.write(file);
        const std::string before = savedProject("before.skrvp");
        const size_t elementsBefore = elements(), stepsBefore = undoSteps();
        setDelay(0);
        {
            // The file's first reading is the first tenth of the gauge.
            gaugeUser user(100);
            parameterDialogs dialogs;
            importByMenu(file);
            EXPECT_GT(user.pressedAt, 100);
            EXPECT_LT(user.pressedAt, c.phaseEnd) << "Cancel came while the reader was in the file";
            EXPECT_EQ(dialogs.opened, 0) << "the reader stopped before it asked its parameters";
            EXPECT_TRUE(user.risesWithinEachTitle());
        }
        setDelay(500);
        fs::remove(file);
        EXPECT_EQ(elements(), elementsBefore);
        EXPECT_EQ(undoSteps(), stepsBefore);
        EXPECT_TRUE(savedProject("after.skrvp") == before) << "the saved project changed";
    }
    for (const ruvoMessageBoxCall &box : newBoxes()) ADD_FAILURE() << "message box: " << box.message;
}

// A file the mesh library reads on its own: the window stays painted and
// takes Cancel while the library reads, says at once that the import
// stops, and nothing of the file arrives.
TEST_F(ImportProgressTest, CancelWhileTheMeshLibraryReadsIsTakenAtOnce) {
    const fs::path file = files / "strip.x";
    writeLibraryMesh(file);
    const std::string before = savedProject("before.skrvp");
    const size_t elementsBefore = elements(), stepsBefore = undoSteps();
    setDelay(0);
    {
        // The library's reading shows one value again and again while the
        // import waits on it; Cancel on its third showing.
        gaugeUser user(1000, 3);
        parameterDialogs dialogs;
        importByMenu(file);
        ASSERT_GE(user.pressedAt, 100);
        EXPECT_LT(user.pressedAt, 550) << "Cancel came while the library read";
        EXPECT_TRUE(user.saysStopping);
        EXPECT_EQ(dialogs.opened, 0);
    }
    setDelay(500);
    EXPECT_EQ(elements(), elementsBefore);
    EXPECT_EQ(undoSteps(), stepsBefore);
    EXPECT_TRUE(savedProject("after.skrvp") == before) << "the saved project changed";
    for (const ruvoMessageBoxCall &box : newBoxes()) ADD_FAILURE() << "message box: " << box.message;

    // Left alone, the library's mesh arrives whole. It comes as a ground
    // shape: a new slice group is sliced as it is placed, and every layer of
    // this strip is one chain of 600,000 joined cuts, which takes the
    // closing of the layer's lines minutes; the reading is what this tests.
    struct groundShapeAnswer : public wxEventFilter {
        groundShapeAnswer() { designertest::addEngineFilter(this); }
        ~groundShapeAnswer() override { designertest::removeEngineFilter(this); }
        int FilterEvent(wxEvent &event) override {
            if (event.GetEventType() == wxEVT_INIT_DIALOG)
                if (auto *dialog = dynamic_cast<DlgImportSliceable *>(event.GetEventObject()))
                    if (dialog->groundButton) dialog->groundButton->SetValue(true);
            return Event_Skip;
        }
    } ground;
    progressWindowUser watcher(false);
    importByMenu(file);
    EXPECT_EQ(elements(), elementsBefore + 1);
}

// A mesh file that crashes the mesh library ends only the library's helper
// program: the designer keeps its project (the drawing, its undo steps, the
// saved bytes), says once, with the file's name, that it could not read the
// file, and imports the next file as before. The library used to crash in
// the designer's own process and take the unsaved project with it.
TEST_F(ImportProgressTest, AMeshFileThatCrashesTheLibraryLeavesTheProjectWhole) {
    const fs::path small = files / "small.dxf";
    writeSmallDxf(small);
    importByMenu(small);
    ASSERT_EQ(elements(), 1u);
    const std::string before = savedProject("before.skrvp");
    const size_t steps = undoSteps();
    const fs::path crashing = fs::path(SKRV_MESH_FIXTURES) / "hostile" / "segv_1.mdl";
    importByMenu(crashing);
    EXPECT_EQ(elements(), 1u);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_TRUE(savedProject("after.skrvp") == before) << "the saved project changed";
    const std::vector<ruvoMessageBoxCall> shown = newBoxes();
    ASSERT_EQ(shown.size(), 1u) << "one message for the refused file";
    EXPECT_TRUE(shown[0].message.Contains("segv_1.mdl")) << shown[0].message;
    EXPECT_TRUE(shown[0].message.Contains("Could not recognise file format")) << shown[0].message;
    importByMenu(small);
    EXPECT_EQ(elements(), 2u);
}

// A file on which the mesh library grows without end and reports no step:
// Cancel ends its helper at once, the stop says nothing and the project
// stays as it was. The library used to go on until it had taken gigabytes.
// A helper that ran on to its cap would answer with a box (checked below)
// or still be running when the import has returned.
TEST_F(ImportProgressTest, CancelEndsTheMeshLibraryWhileItGrowsWithoutASay) {
    const fs::path growing = fs::path(SKRV_MESH_FIXTURES) / "hostile" / "grows.dae";
    const std::string before = savedProject("before.skrvp");
    const size_t elementsBefore = elements(), stepsBefore = undoSteps();
    // The helper processes of this one still alive (not yet reaped).
    auto helpersAlive = [] {
        int alive = 0;
        for (const fs::directory_entry &e : fs::directory_iterator("/proc")) {
            std::ifstream stat(e.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const size_t close = line.rfind(')');
            if (close == std::string::npos || line.find("(skrivane_mesh_") == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            long parent = 0;
            rest >> state >> parent;
            if (parent == long(getpid())) ++alive;
        }
        return alive;
    };
    setDelay(0);
    {
        gaugeUser user(1000, 3);
        importByMenu(growing);
        EXPECT_GE(user.pressedAt, 0) << "the window showed and Cancel was pressed";
        EXPECT_TRUE(user.saysStopping);
    }
    setDelay(500);
    EXPECT_EQ(elements(), elementsBefore);
    EXPECT_EQ(undoSteps(), stepsBefore);
    EXPECT_TRUE(savedProject("after.skrvp") == before) << "the saved project changed";
    for (const ruvoMessageBoxCall &box : newBoxes()) ADD_FAILURE() << "message box: " << box.message;
    EXPECT_EQ(helpersAlive(), 0) << "the helper ran on after Cancel";
}

// A new mesh sliced as it arrives: the gauge follows the reading, then
// starts again under the slicing's own title and text.
TEST_F(ImportProgressTest, TheSlicingOfANewMeshHasItsOwnTitleAndGauge) {
    runInEngineThread([] { projectDataPtr->settings.settingsFlags |= 0x8000; });
    const fs::path file = files / "tall.stl";
    writeTallBox(file);
    setDelay(0);
    gaugeUser user(-1);
    importByMenu(file);
    setDelay(500);
    ASSERT_EQ(elements(), 1u);
    ASSERT_FALSE(user.seen.empty());
    size_t slicing = 0;
    while (slicing < user.seen.size() && user.seen[slicing].title != "Slice 3D Mesh") {
        EXPECT_EQ(user.seen[slicing].title, "Import");
        EXPECT_EQ(user.seen[slicing].message, "Importing data...");
        ++slicing;
    }
    ASSERT_LT(slicing, user.seen.size()) << "the window showed the slicing";
    EXPECT_EQ(user.seen[slicing].value, 0) << "the slicing's gauge starts at 0";
    for (size_t i = slicing; i < user.seen.size(); ++i) {
        EXPECT_EQ(user.seen[i].title, "Slice 3D Mesh");
        EXPECT_EQ(user.seen[i].message, "Slicing 3D Mesh to 2D Layers");
    }
    EXPECT_TRUE(user.risesWithinEachTitle());
}

// An import stopped in its window, or refused by every reader, leaves the
// redo steps the user had: redo brings back what undo took away.
TEST_F(ImportProgressTest, AStoppedOrFailedImportKeepsWhatTheUserCouldRedo) {
    const fs::path small = files / "small.dxf", large = files / "large.dxf", damaged = files / "damaged.dxf";
    writeSmallDxf(small);
    writeLargeDxf(large);
    writeDamagedDxf(damaged);
    importByMenu(small);
    ASSERT_EQ(elements(), 1u);
    const uint32_t points = firstPoints();
    ASSERT_GT(points, 0u);
    ASSERT_EQ(menu(ID_MAINWIN_UNDO), RUVO_OK);
    ASSERT_EQ(elements(), 0u);
    ASSERT_EQ(redoSteps(), 1u);
    const size_t steps = undoSteps();
    const struct {
        const fs::path *file;
        bool cancel;
    } cases[] = {{&large, true}, {&damaged, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file->filename().string());
        setDelay(0);
        progressWindowUser user(c.cancel);
        importByMenu(*c.file);
        setDelay(500);
        EXPECT_EQ(elements(), 0u);
        EXPECT_EQ(undoSteps(), steps);
        EXPECT_EQ(redoSteps(), 1u) << "the redo step is still there";
    }
    ASSERT_EQ(menu(ID_MAINWIN_REDO), RUVO_OK);
    ASSERT_EQ(elements(), 1u);
    EXPECT_EQ(firstPoints(), points) << "redo brought back the drawing";
    // The refused file was refused with its error box (the stopped one needs none).
    const std::vector<ruvoMessageBoxCall> shown = newBoxes();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().message.Contains("damaged.dxf")) << shown.back().message;
}

// A host's import command stopped in the window answers 26 (stopped) and
// shows no error box.
TEST_F(ImportProgressTest, AHostImportStoppedInTheWindowAnswersStopped) {
    const fs::path file = files / "large.dxf";
    writeLargeDxf(file);
    setDelay(0);
    progressWindowUser user(true);
    importDialogAnswer answer;
    EXPECT_EQ(exec("CmdImport", file), RUVO_ERROR_STOPPED);
    EXPECT_EQ(user.shown, 1);
    EXPECT_EQ(elements(), 0u);
    EXPECT_TRUE(newBoxes().empty());
}

// A watcher like the ones above taken away while the designer's thread is
// inside it (the window's watcher, gone at the end of a block while the
// designer still handles the events of the import's end): the removal waits
// until that thread has left the watcher. Removed from the test's thread at
// once, the watcher was destroyed under the designer's feet, which then
// called it as a bare filter ("pure virtual method called").
TEST_F(ImportProgressTest, AWatcherIsTakenAwayOnlyOnceTheDesignerHasLeftIt) {
    static constexpr int kHoldId = wxID_HIGHEST + 7301;  // the event the watcher holds the designer in
    struct holdState {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false, removing = false, removed = false, left = false;
        bool removedWhileInside = false;
    };
    // Holds the designer's thread in its first call until its removal has
    // begun; the removal then either runs past the call (it ends while the
    // call is still held) or is queued for the designer's thread.
    struct holdingWatcher : public wxEventFilter {
        explicit holdingWatcher(holdState &s) : state(&s) { addEngineFilter(this); }
        ~holdingWatcher() override {
            {
                std::lock_guard<std::mutex> lock(state->lock);
                state->removing = true;
            }
            state->changed.notify_all();
            removeEngineFilter(this);
            {
                std::lock_guard<std::mutex> lock(state->lock);
                state->removed = true;
            }
            state->changed.notify_all();
        }
        int FilterEvent(wxEvent &event) override {
            if (event.GetEventType() != wxEVT_THREAD || event.GetId() != kHoldId) return Event_Skip;
            holdState *s = state;  // a watcher removed at once is gone before the call ends
            std::unique_lock<std::mutex> lock(s->lock);
            if (s->entered) return Event_Skip;
            s->entered = true;
            s->changed.notify_all();
            s->changed.wait(lock, [s] { return s->removing; });
            while (!s->removed && !wxTheApp->HasPendingEvents())
                s->changed.wait_for(lock, std::chrono::milliseconds(2));
            s->removedWhileInside = s->removed;
            s->left = true;
            s->changed.notify_all();
            return Event_Skip;
        }
        holdState *state;
    };
    holdState state;
    // The watcher's room outlives it: a designer that went on past a
    // removal made under its feet meets the end of the list there, not
    // freed memory, and the test can tell what it saw.
    alignas(holdingWatcher) unsigned char room[sizeof(holdingWatcher)];
    holdingWatcher *watcher = new (room) holdingWatcher(state);
    drainEngine();
    ASSERT_TRUE(postToEngineThread([] { wxQueueEvent(wxTheApp, new wxThreadEvent(wxEVT_THREAD, kHoldId)); }));
    {
        std::unique_lock<std::mutex> lock(state.lock);
        state.changed.wait(lock, [&] { return state.entered; });
    }
    watcher->~holdingWatcher();
    {
        std::unique_lock<std::mutex> lock(state.lock);
        state.changed.wait(lock, [&] { return state.left; });
        EXPECT_FALSE(state.removedWhileInside) << "the watcher was taken away while the designer was inside it";
    }
    drainEngine();  // the designer is done with the held event before the room goes
}

}  // namespace

// Primary elements with their additional, post-processing and input
// elements: trace data, import sources, moving with a hatch, deletion.
#include <cstring>

#include "entityTestEnv.h"
#include "ruvo_unicode.h"

using namespace entitytest;

namespace {

// One call of the sendTraceData hook, kept by value so that a test can check both the texts and
// the order in which they arrived.
struct traceReport {
    wxString element, text;
};
// The three containers stand at namespace scope because the hooks are lambdas without captures.
// SetUp empties them before each test, so nothing from an earlier test is counted.
std::vector<traceReport> traces;
std::vector<wxString> watched;
std::vector<uint8_t> saveData;

class PrimaryTest : public TreeTest {
  protected:
    // The base set-up comes first, as the hooks are then laid over the state it leaves. A test
    // that needs a further hook sets it in its own body.
    void SetUp() override {
        TreeTest::SetUp();
        traces.clear();
        watched.clear();
        saveData.clear();
        entityHost.sendTraceData = [](const wxString &element, const wxString &text) {
            traces.push_back({element, text});
        };
        entityHost.addFileWatch = [](const wxString &path, entityBase *) { watched.push_back(path); };
    }
};

TEST_F(PrimaryTest, OnlyPrimaryElementsHaveAnInputElement) {
    entityPrimary *primary = new entityPrimary(nullptr, project, root());
    entityInput *input = new entityInput(nullptr, project, primary);
    // From here on the primary owns the input, so the test deletes the primary alone.
    primary->setInputElement(input, nullptr, false, false);
    EXPECT_EQ(primary->getInputElement(), input);
    EXPECT_EQ(input->inputValue, -1);

    entityGroup group(nullptr, project, nullptr, false);
    // Group and input both stand on the stack, so the refused call must not leave the group owning
    // the input.
    entityInput stray(nullptr, project, &group);
    group.setInputElement(&stray, nullptr, false, false);  // refused: not a primary element
    // The getter and the field are checked apart: a getter that answers null by element type alone
    // would hide a pointer that had been stored all the same.
    EXPECT_EQ(group.getInputElement(), nullptr);
    EXPECT_EQ(group.inputElement, nullptr);
    entityAdditional additional(nullptr, project, primary);
    EXPECT_EQ(additional.getInputElement(), nullptr);
    delete primary;  // deletes its input element (checked under ASan)
}

TEST_F(PrimaryTest, TraceDataOfAnInputAndOfThePrimaryAreBothReported) {
    // Supplies the current text of the input, which sendTraceData asks for instead of using its
    // own argument.
    entityHost.getCharOutput = [](entityBase *, wxString *text) {
        *text = "SN-0042";
        return true;
    };
    entityPrimary primary(nullptr, project, nullptr);
    primary.name = "Label";
    // On the heap although the primary is on the stack, because the primary's destructor deletes
    // its input.
    entityInput *input = new entityInput(nullptr, project, &primary);
    input->name = "Serial";
    primary.setInputElement(input, nullptr, false, false);

    primary.sendTraceData("marked");
    EXPECT_TRUE(traces.empty());  // neither asks for trace data

    input->record.flags |= ENTITY_FLAG_TRACE_DATA;
    primary.record.flags |= ENTITY_FLAG_TRACE_DATA;
    primary.sendTraceData("marked");
    // One call gives two reports, the input's before the primary's. Each depends on the trace flag
    // of its own element.
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].element, "Serial");
    EXPECT_EQ(traces[0].text, "SN-0042");  // the input's own text, not the given one
    EXPECT_EQ(traces[1].element, "Label");
    EXPECT_EQ(traces[1].text, "marked");
}

TEST_F(PrimaryTest, TraceTextOfATextPlugInComesFromItsSaveDataWhenLongEnough) {
    entityHost.getSaveData = [](entityBase *, std::vector<uint8_t> *data) {
        *data = saveData;
        return true;
    };
    entityPrimary primary(nullptr, project, nullptr);
    primary.name = "Text";
    primary.record.flags |= ENTITY_FLAG_TRACE_DATA;
    // The record keeps the path as big-endian UTF-16, so it has to be converted and cannot be
    // assigned.
    ruvo_unicode_stringToCharUTF16BE("priplugins/pexo_pri_text.so", primary.record.libraryPath,
                                     ENTITY_LIBRARY_PATH_CHARS, true);
    primary.library = reinterpret_cast<drvxExternalIOLib *>(&primary);  // bound; no host to call

    // The text starts at byte 560 and takes 200 characters of four bytes each, that is 800 bytes.
    // The buffer of 1360 bytes is thus just long enough.
    saveData.assign(560 + 800, 0);
    ruvo_unicode_stringToCharUTF32BE("Hello", saveData.data() + 560, 200, true);
    primary.sendTraceData("x");
    // The text found in the save data is reported first, the text handed to the call second, both
    // for the same element.
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].text, "Hello");
    EXPECT_EQ(traces[1].text, "x");

    traces.clear();
    // 600 bytes reach past offset 560 but leave 40 of the 800 bytes of text. The length must
    // therefore cover the whole field and not just its start.
    saveData.assign(600, 0xFF);  // too short to hold the text: only the given text
    primary.sendTraceData("y");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].text, "y");
    // The pointer does not lead to a library, so it is cleared before the destructor of the
    // primary runs.
    primary.library = nullptr;
}

TEST_F(PrimaryTest, ImportSourceGivesItsParametersOnlyIntoABufferThatHoldsThem) {
    entityPrimary e(nullptr, project, nullptr);
    int32_t kind = 0;
    wxString path;
    // Nothing has been set yet, which is answered with a code of its own rather than with an empty
    // path.
    EXPECT_EQ(e.getImportSource(&kind, &path, nullptr, 0), RUVO_ERROR_NO_MORE_DATA);

    uint8_t blob[20];
    // Rising values 0, 3, 6 up to 57, so that a shifted or shortened copy shows in the comparison
    // below.
    for (int i = 0; i < 20; i++) blob[i] = static_cast<uint8_t>(i * 3);
    ASSERT_EQ(e.setImportSource(7, "/data/drawing.dxf", blob, sizeof(blob)), RUVO_OK);
    EXPECT_EQ(e.hasImportSource, 1);
    EXPECT_TRUE(watched.empty());  // watching is off until the property page sets it

    // A null buffer with capacity 0 is a valid request for kind and path alone, even though a blob
    // is stored.
    EXPECT_EQ(e.getImportSource(&kind, &path, nullptr, 0), RUVO_OK);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(path, "/data/drawing.dxf");

    uint8_t small[10] = {};
    // Both are reset first, so that values left from the successful call cannot pass for an answer
    // of the refused one.
    kind = 0;
    path.clear();
    // Ten bytes cannot take the twenty of the blob. The call is all or nothing: kind and path stay
    // untouched as well.
    EXPECT_EQ(e.getImportSource(&kind, &path, small, sizeof(small)), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(kind, 0);
    EXPECT_TRUE(path.empty());
    // A buffer without its capacity is refused, not filled blindly.
    uint8_t guarded[40] = {};
    EXPECT_EQ(e.getImportSource(nullptr, nullptr, guarded + 10, 0), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(guarded[10], 0);

    uint8_t big[32] = {};
    // The capacity may exceed the blob, here 32 against 20 bytes, and null for kind and path means
    // that they are not wanted.
    EXPECT_EQ(e.getImportSource(nullptr, nullptr, big, sizeof(big)), RUVO_OK);
    EXPECT_EQ(std::memcmp(big, blob, sizeof(blob)), 0);

    // Without a blob: 5, neither path nor kind.
    e.importSource.flags |= IMPORT_SOURCE_WATCH;
    // The watch flag has to be set before this call, since setImportSource itself registers the
    // file. The first path was set without the flag, so one entry is expected.
    ASSERT_EQ(e.setImportSource(3, "/data/other.svg", nullptr, 0), RUVO_OK);
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(watched[0], "/data/other.svg");
    kind = -1;
    path.clear();
    EXPECT_EQ(e.getImportSource(&kind, &path, nullptr, 0), RUVO_ERROR_NO_MORE_DATA);
    EXPECT_EQ(kind, -1);
    EXPECT_TRUE(path.empty());
}

TEST_F(PrimaryTest, MovingAPrimaryLeavesTheHatchGeometryButMovesItsCentre) {
    entityPrimary *primary = rectangle(root(), 0, 0, 10, 10);
    root()->addChild(primary, nullptr, false, false);
    // The constructor of the additional element copies the pens of its parent, so they must be set
    // before the hatch is made.
    primary->record.pens[0] = 1;
    primary->record.pens[4] = 0;
    entityAdditional *hatch = new entityAdditional(nullptr, project, primary);
    EXPECT_EQ(std::memcmp(hatch->record.pens, primary->record.pens, sizeof(hatch->record.pens)), 0);
    EXPECT_EQ(hatch->treeExpanded, 0);
    EXPECT_EQ(hatch->generated, 1);
    setGeometry(hatch, {{0, 5, 0, 0}, {10, 5, 0, DRVX_POINT_LAST}});
    // Brings the output up to date before the move, so that what is found afterwards comes from
    // translate.
    ASSERT_EQ(hatch->updateOutput(true, false, false), RUVO_OK);
    entityPostproc *tool = new entityPostproc(nullptr, project, primary);
    // The first call creates the group for sub-elements and later calls return the same one, so
    // callers need not check whether it exists.
    entityGroup *sub = primary->ensureSubElements();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(primary->ensureSubElements(), sub);
    sub->addChild(hatch, nullptr, false, false);
    sub->addChild(tool, nullptr, false, false);
    EXPECT_EQ(primary->findSubElement(ENTITY_TYPE_POSTPROC), tool);
    EXPECT_EQ(primary->findSubElement(ENTITY_TYPE_INPUT), nullptr);

    primary->translate(20, 0, 0, true, false);
    EXPECT_EQ(primary->outputValid, 0);
    // The centre was 5, halfway between 0 and 10, and is moved by 20 at once, although the output
    // is still marked out of date.
    EXPECT_EQ(primary->centre.x, 25);
    EXPECT_EQ(hatch->centre.x, 25);  // the centre follows at once
    // Renewing the output of the hatch by itself succeeds, but works from its stored geometry and
    // does not carry the move.
    ASSERT_EQ(hatch->updateOutput(true, false, false), RUVO_OK);
    EXPECT_EQ(hatch->output[0].x, 0);  // the vertices wait for the plug-in
    ASSERT_EQ(primary->updateOutput(true, false, false), RUVO_OK);
    EXPECT_EQ(primary->output[0].x, 20);

    // Turning the primary marks the hatch for regeneration.
    primary->rotate(&primary->centre, 0, 0, 30);
    EXPECT_EQ(hatch->generated, 0);
    EXPECT_EQ(hatch->outputValid, 0);
}

TEST_F(PrimaryTest, RemovingAPrimaryFromItsGroupDeletesEverythingAttachedToIt) {
    entityPrimary *primary = rectangle(root(), 0, 0, 10, 10);
    root()->addChild(primary, nullptr, false, false);
    primary->ensureSubElements()->addChild(new entityAdditional(nullptr, project, primary), nullptr, false, false);
    primary->setInputElement(new entityInput(nullptr, project, primary), nullptr, false, false);
    primary->linkedElement = new entityPrimary(nullptr, project, primary);
    // Copied now because removeChild deletes the primary, and the pointer must not be read after
    // that.
    const uint32_t uid = primary->uid;
    // Drops what building the tree reported, so that the events left come from the removal.
    events().clear();
    root()->removeChild(primary, true, true);
    EXPECT_EQ(root()->getChildCount(), 0);
    ASSERT_FALSE(events().empty());
    // The removal is the last event and carries the uid of the deleted element, by which a
    // listener can still tell which one it was.
    EXPECT_EQ(events().back().event, 26);
    EXPECT_EQ(static_cast<uint32_t>(events().back().b), uid);
}

}  // namespace

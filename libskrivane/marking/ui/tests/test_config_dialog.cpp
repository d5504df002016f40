// A device plug-in's settings dialog built from its XML description, shown
// for a simulated scanner instance: which pages and inputs a description
// gives, the values a user types, and exactly the pairs the plug-in gets.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/eventfilter.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>

#include "markingTestEnv.h"
#include "marking/ui/configDialog/XMLDecoder.h"
#include "ruvo_colourdlg.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "settings/admin/DlgWorkingArea.h"
#include "skrvtest/wx.h"

namespace {

namespace fs = std::filesystem;
using markingtest::engineTest;

// Assigning the result to a namespace-scope variable makes the registration run during static
// initialisation, before the tests start. GoogleTest takes ownership of the environment and
// deletes it, so nothing here may delete env.
const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("config_dialog"));

// The buffer from utf8_str() may live no longer than this expression, so the bytes are copied into
// a std::string. Expected values can then be plain literals, and GoogleTest prints them readably
// on failure.
std::string text(const wxString &s) { return std::string(s.utf8_str()); }

// Sends the control a command event as if the user had acted on it. ProcessEvent runs the handlers
// before it returns, so a caller can check the outcome on the next line. The event carries just
// the id and the object. It changes no state in the control, so a new selection or tick must be
// set before the call.
void click(wxWindow *control, wxEventType type = wxEVT_BUTTON) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

// Fixture that holds one simulated scanner instance and the decoder and dialog built for it. The
// dialog works on the decoder through a raw pointer and the decoder on the plug-in instance, so
// they have to go in the order dialog, decoder, instance.
class ConfigDialogTest : public engineTest {
  protected:
    // A failed ASSERT here returns at once and GoogleTest skips the test body but still runs
    // TearDown. That is why instance may still be null there.
    void SetUp() override {
        engineTest::SetUp();
        library = scannerControllerLibs ? scannerControllerLibs->findUsable("sim_scanner") : nullptr;
        ASSERT_NE(library, nullptr);
        instance = library->ruvo_create_instance2(2);
        ASSERT_NE(instance, nullptr);
    }
    // Takes things down against the order in which they were built. The dialog and decoder go
    // while the instance they were given still exists, and the base class comes last.
    void TearDown() override {
        dialog.reset();
        decoder.reset();
        if (instance) library->ruvo_delete_instance(instance);
        engineTest::TearDown();
    }
    // Builds the dialog for description with the given library.
    void build(const char *description, bool showCycle = false, ExternalIOLib *lib = nullptr, void *inst = nullptr) {
        // The old dialog still points to the old decoder, so it is destroyed before the decoder is
        // replaced. The description is set before the new dialog is constructed from the decoder.
        // A test may call this repeatedly, and pointers to elements or controls from an earlier
        // build are then dangling.
        dialog.reset();
        // A null lib or inst falls back to the fixture's own. A test that passes another library
        // must also pass an instance created by that library.
        decoder.reset(new XMLDecoder(nullptr, lib ? lib : library, inst ? inst : instance, project, &init, 0));
        decoder->setXMLData(description);
        dialog.reset(new DlgVodododevaExternalIOLib(decoder.get(), nullptr, showCycle, &cycleTime, "Sim Definition"));
    }
    // Shows the dialog modally; script runs once it is up (the modal loop
    // ends with OK or Cancel from the script).
    void run(const std::function<void()> &script) {
        // CallAfter queues the script, and the event loop started by ShowModal picks it up.
        // Scripts can capture locals of the test by reference because ShowModal blocks until the
        // dialog has ended.
        dialog->CallAfter([script] { script(); });
        dialog->ShowModal();
    }
    // An unknown name is recorded as a failure and gives null. EXPECT is used because the ASSERT
    // macros need a function that returns void, so a caller that goes on to use the pointer should
    // check it first.
    wxWindow *control(const char *name) {
        const uiElementDefinition *e = decoder->findElement(name);
        EXPECT_NE(e, nullptr) << name;
        return e ? e->control : nullptr;
    }
    // Joins the notebook's page titles with "|" in page order, so one string comparison covers
    // number, order and text of the pages. Two pages give "Basic|P", and a notebook without pages
    // gives an empty string.
    wxString pageTitles() const {
        wxString titles;
        wxNotebook *book = decoder->getNotebook();
        for (size_t i = 0; i < book->GetPageCount(); ++i) titles += (i ? "|" : "") + book->GetPageText(i);
        return titles;
    }
    // "name=value" of every pair the simulator received, in order.
    std::vector<std::string> pairs() const {
        // Reads the simulator's log again on each call, so the result covers what was sent since
        // the log began and not just the latest dialog. Duplicates and order are kept, which lets
        // a comparison with an expected list catch both.
        std::vector<std::string> out;
        for (const auto &l : logOf("scanner", "config")) out.push_back(l.field("name") + "=" + l.field("value"));
        return out;
    }

    // Borrowed from scannerControllerLibs; TearDown leaves it alone.
    ExternalIOLib *library = nullptr;
    void *instance = nullptr;
    // In microseconds. The dialog gets its address and writes through it on OK, so it has to
    // outlive the dialog.
    int cycleTime = 0;
    // Declared before dialog because members are destroyed in reverse order: even without TearDown
    // the dialog would go before its decoder.
    std::unique_ptr<XMLDecoder> decoder;
    std::unique_ptr<DlgVodododevaExternalIOLib> dialog;
};

// These texts are searched for inside the recorded message, so they must match it character for
// character, line break included, but the message may hold more around them.
const char kInvalidType[] = "Plug-In error: invalid type specified for element,\naborting operation!";
const char kEarlyDefault[] =
    "Plug-In error: the default value has to be specified after the type definition,\naborting operation!";

TEST_F(ConfigDialogTest, DescriptionsGiveTheirPagesAndElements) {
    // One description and what is expected of it. titles is in the form pageTitles() gives;
    // present and absent name elements that findElement must and must not know after the build.
    struct testCase {
        const char *what, *xml, *titles;
        std::vector<std::string> present, absent;
        const char *box;  // a fragment of the one error box, or null for none
    };
    // The rows pin down how far an error reaches. With type "slider", "bad" and the following
    // "after" are missing, while "a" before it and the next page "T" survive. Only enabled="0"
    // drops a page; an empty or missing attribute keeps it. A general page is titled "Basic"
    // whatever its text, a name child replaces the text of stdpanel and dualpanel, and parampanel
    // ignores that child. Rows with an empty titles string stand for descriptions that yield no
    // page at all.
    const testCase cases[] = {
        {"root dialogue", "<dialogue><stdpanel text=\"One\"><param text=\"A\" name=\"a\" type=\"integer\"/>"
                          "</stdpanel></dialogue>",
         "One", {"a"}, {}, nullptr},
        {"two dialogues: the last", "<RUVO-CONFIG><dialogue><stdpanel text=\"First\"/></dialogue><ruvo-config>"
                                    "<Dialogue><STDPANEL text=\"Last\"><param name=\"b\" type=\"CheckBox\"/></STDPANEL>"
                                    "</Dialogue></ruvo-config></RUVO-CONFIG>",
         "Last", {"b"}, {}, nullptr},
        {"unknown page child", "<dialogue><unknown text=\"U\"/><stdpanel text=\"S\"><param name=\"c\" type=\"string\"/>"
                               "</stdpanel></dialogue>",
         "S", {"c"}, {}, nullptr},
        {"enabled attribute", "<dialogue><stdpanel text=\"Off\" enabled=\"0\"><param name=\"off\" type=\"integer\"/>"
                              "</stdpanel><stdpanel text=\"Empty\" enabled=\"\"/><stdpanel text=\"Missing\"/>"
                              "<stdpanel text=\"One\" enabled=\"1\"/></dialogue>",
         "Empty|Missing|One", {}, {"off"}, nullptr},
        {"page kinds and names", "<dialogue><general text=\"ignored\"/><stdpanel text=\"x\"><name>Named</name>"
                                 "</stdpanel><dualpanel text=\"D\"><name>Inputs</name></dualpanel>"
                                 "<parampanel text=\"P\"><name>not used</name></parampanel></dialogue>",
         "Basic|Named|Inputs|P", {}, {}, nullptr},
        {"unknown type ends its page", "<dialogue><stdpanel text=\"S\"><param name=\"a\" type=\"integer\"/>"
                                       "<param name=\"bad\" type=\"slider\"/><param name=\"after\" type=\"integer\"/>"
                                       "</stdpanel><stdpanel text=\"T\"><param name=\"t\"><type>checkbox</type>"
                                       "</param></stdpanel></dialogue>",
         "S|T", {"a", "t"}, {"bad", "after"}, "\"slider\"\n"},
        {"unknown value-column type", "<dialogue><parampanel text=\"P\"><param name=\"v\" type=\"integer\">"
                                      "<valuecol type=\"knob\"/></param></parampanel></dialogue>",
         "P", {}, {"v"}, kInvalidType},
        {"default before the type", "<dialogue><stdpanel text=\"S\"><param name=\"d\"><default>3</default>"
                                    "<type>integer</type></param><param name=\"after\" type=\"integer\"/>"
                                    "</stdpanel></dialogue>",
         "S", {}, {"d", "after"}, kEarlyDefault},
        {"default of a font", "<dialogue><stdpanel text=\"S\"><param name=\"f\" type=\"fontbutton\">"
                              "<default>Arial</default></param></stdpanel></dialogue>",
         "S", {}, {"f"}, kEarlyDefault},
        {"paramcol default before its type", "<dialogue><stdpanel text=\"S\"><param name=\"p\">"
                                             "<paramcol default=\"4\"/></param></stdpanel></dialogue>",
         "S", {}, {"p"}, kEarlyDefault},
        {"area without values", "<dialogue><stdpanel text=\"S\"><param name=\"w\" type=\"workingarea\"/>"
                                "<param name=\"after\" type=\"integer\"/></stdpanel></dialogue>",
         "S", {}, {"w", "after"}, nullptr},
        {"area values before the type", "<dialogue><stdpanel text=\"S\"><param name=\"w\"><x>1</x>"
                                        "<type>workingarea</type></param></stdpanel></dialogue>",
         "S", {}, {"w"}, nullptr},
        {"not XML", "dialogue", "", {}, {}, nullptr},
        {"truncated", "<ruvo-config><dialogue><stdpanel text=\"S\"><param name=\"a\" type=\"integ", "", {}, {"a"},
         nullptr},
        {"entity expansion refused",
         "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<dialogue><stdpanel text=\"&b;\"><param name=\"a\" type=\"integer\"/></stdpanel></dialogue>",
         "", {}, {"a"}, nullptr},
        {"external entity refused",
         "<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><dialogue><stdpanel text=\"&x;\"/></dialogue>", "",
         {}, {}, nullptr},
        {"no dialogue", "<ruvo-config><stdpanel text=\"S\"/></ruvo-config>", "", {}, {}, nullptr},
    };
    // All rows run in one test on one plug-in instance, so the box recorder is renewed per row;
    // otherwise boxes from an earlier row would be counted again. The dialog is never shown: error
    // boxes have to appear during the build itself.
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.reset();  // the old recorder's hook goes before the new one's comes
        boxes.reset(new skrvtest::MessageBoxRecorder());
        build(c.xml);
        EXPECT_EQ(text(pageTitles()), c.titles);
        for (const auto &n : c.present) EXPECT_NE(decoder->findElement(n), nullptr) << n;
        for (const auto &n : c.absent) EXPECT_EQ(decoder->findElement(n), nullptr) << n;
        const auto calls = boxes->calls();
        if (c.box) {
            // Leaves the test if there is not exactly one box, because the next lines index
            // calls[0].
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_NE(text(calls[0].message).find(c.box), std::string::npos) << text(calls[0].message);
            EXPECT_EQ(text(calls[0].caption), "Error");
        } else {
            EXPECT_TRUE(calls.empty());
        }
        // The dialog is never smaller than its floor.
        EXPECT_GE(dialog->GetClientSize().GetWidth(), 260);
    }
    // A page after an unknown child keeps its position as its number.
    build(cases[2].xml);
    // Depends on "unknown page child" staying the third row of the table. Its stdpanel is the
    // second child of the dialogue and has number 2, although the notebook holds one page.
    EXPECT_EQ(decoder->findElement("c")->pageNumber, 2);

    // Null text and deep nesting leave no pages and no crash.
    build(nullptr);
    // The notebook exists even when no description was given, so pageTitles() can still be called.
    EXPECT_EQ(text(pageTitles()), "");
    std::string deep;
    // Builds 100000 nested opening tags, about 1.3 million characters, with no closing tag. A
    // reader that recursed per level without a limit could run out of stack on this.
    for (int i = 0; i < 100000; ++i) deep += "<ruvo-config>";
    build(deep.c_str());
    EXPECT_EQ(text(pageTitles()), "");
}

// Two parameters share the name "dup". Lookup, the enable rule of "linked" and the pairs sent must
// all mean the first, so "dup=1" goes out and "dup=5" does not. "linked" has no default and is
// sent as 0.
TEST_F(ConfigDialogTest, DuplicateNamesKeepTheFirstElement) {
    build("<dialogue><stdpanel text=\"S\"><param text=\"First\" name=\"dup\" type=\"checkbox\"><default>1</default>"
          "</param><param text=\"Second\" name=\"dup\" type=\"integer\"><default>5</default></param>"
          "<param text=\"Linked\" name=\"linked\" type=\"integer\"><enableon>dup</enableon></param>"
          "</stdpanel></dialogue>");
    const uiElementDefinition *dup = decoder->findElement("dup");
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(text(dup->label), "First");
    EXPECT_EQ(dup->type, RUVO_CONFIG_TYPE_CHECKBOX);
    run([&] { click(dialog->FindWindow(wxID_OK)); });
    EXPECT_TRUE(dialog->isAccepted());
    // The second shows its controls but sends nothing.
    const std::vector<std::string> want = {"dup=1", "linked=0"};
    EXPECT_EQ(pairs(), want);
}

// Every type with its initial value; typed values; OK sends exactly these
// pairs in name order; the cycle time goes back in µs and to the plug-in in ms.
TEST_F(ConfigDialogTest, EveryTypeShowsItsValueAndOkSendsTheTypedPairs) {
    // Has to be set before the build, since the spin control is checked before the dialog is run.
    // 100000 µs appear there as 100 ms, and the 250 typed later comes back as 250000.
    cycleTime = 100000;
    build("<ruvo-config><dialogue><general text=\"G\">"
          "<param text=\"Count\" name=\"count\" type=\"integer\"><min>1</min><max>99</max><default>12</default>"
          "<unit>pcs</unit></param>"
          "<param text=\"Speed\" name=\"speed\" type=\"float\"><min>0.5</min><max>10</max><accuracy>2</accuracy>"
          "<default>2.25</default></param>"
          "<param text=\"Label\" name=\"label\" type=\"string\"><default>abc</default><max>8</max></param>"
          "<param text=\"Mode\" name=\"mode\" type=\"option\"><value>Slow</value><value>Fast</value>"
          "<default>2</default></param>"
          "<param text=\"Colour\" name=\"colour\" type=\"colorbutton\"><default>255</default></param>"
          "<param text=\"On\" name=\"on\" type=\"checkbox\"><default>1</default></param>"
          "<param text=\"Area\" name=\"area\" type=\"workingarea\"><x>-10</x><y>20</y><w>30.5</w><h>40</h></param>"
          "<param text=\"Load\" name=\"load\" type=\"fileload\"><ffilter>*.txt</ffilter><default>/a/b.txt</default>"
          "</param>"
          "<param text=\"Font\" name=\"font\" type=\"fontbutton\"><pointsize>14.7</pointsize><style>93</style>"
          "<weight>700</weight><face>Sans</face></param>"
          "<param text=\"None\" name=\"nomenu\" type=\"option\"><value>A</value></param>"
          "</general>"
          "<parampanel text=\"P\"><param text=\"Gain\"><paramcol name=\"gain\" type=\"float\" default=\"1.5\" "
          "min=\"0\" max=\"5\" unit=\"dB\"/><valuecol name=\"gainread\" type=\"float\" min=\"-1\" max=\"9\"/></param>"
          "</parampanel></dialogue></ruvo-config>",
          true);
    EXPECT_EQ(text(pageTitles()), "Basic|P");
    // Initial values.
    auto *count = wxDynamicCast(control("count"), wxSpinCtrl);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 12);
    EXPECT_EQ(count->GetMin(), 1);
    auto *speed = wxDynamicCast(control("speed"), ruvoFloatCtrl);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(text(speed->GetValue()), "2.25");
    EXPECT_EQ(text(wxDynamicCast(control("label"), wxTextCtrl)->GetValue()), "abc");
    auto *mode = wxDynamicCast(control("mode"), wxComboBox);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetCount(), 2u);
    // The default of an option counts from 1 and the combo box from 0, so default 2 selects index
    // 1, "Fast". Sending goes the other way: index 0, chosen below, becomes "mode=1".
    EXPECT_EQ(mode->GetSelection(), 1);
    // The colour number holds red in its lowest byte, so 255 is pure red and not blue.
    EXPECT_EQ(control("colour")->GetBackgroundColour(), wxColour(255, 0, 0));
    EXPECT_TRUE(wxDynamicCast(control("on"), wxCheckBox)->GetValue());
    // The text shows three decimals here, while the pairs sent on OK carry six, for example
    // "30.500" and "30.500000".
    EXPECT_EQ(text(wxDynamicCast(control("area"), wxTextCtrl)->GetValue()), "-10.000, 20.000 - 30.500 x 40.000");
    // A fractional point size is cut and not rounded: 14.7 becomes 14, on the control as well as
    // in the pair sent.
    EXPECT_EQ(control("font")->GetFont().GetPointSize(), 14);
    // Without a default nothing is selected. wxNOT_FOUND is -1, so the same step from index to
    // number gives the "nomenu=0" expected below.
    EXPECT_EQ(wxDynamicCast(control("nomenu"), wxComboBox)->GetSelection(), wxNOT_FOUND);
    // A parameter with two columns is one element, found under the name of its paramcol. The name
    // of the valuecol is kept beside it and does not occur among the pairs sent on OK.
    const uiElementDefinition *gain = decoder->findElement("gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(text(gain->valueColumnName), "gainread");
    EXPECT_EQ(text(gain->unitText), "dB");
    EXPECT_NE(gain->valueColumnControl, nullptr);
    EXPECT_NE(gain->readButtonId, -1);
    // The description has no such parameter. The element is there because the dialog was built
    // with showCycle set, and it is looked up and sent like the others.
    auto *cycle = wxDynamicCast(control("ruvo_cycletime"), wxSpinCtrl);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->GetValue(), 100);

    run([&] {
        count->SetValue(42);
        // ChangeValue sets the text without sending a text event, so the value reaches the plug-in
        // only if OK reads the control itself.
        speed->ChangeValue("7.5");
        wxDynamicCast(control("label"), wxTextCtrl)->ChangeValue("xyz");
        // SetSelection sends no event, so the click on the next line delivers the one a user's
        // choice would cause.
        mode->SetSelection(0);
        click(mode, wxEVT_COMBOBOX);
        wxDynamicCast(control("on"), wxCheckBox)->SetValue(false);
        cycle->SetValue(250);
        click(dialog->FindWindow(wxID_OK));
    });
    EXPECT_TRUE(dialog->isAccepted());
    EXPECT_EQ(cycleTime, 250000);
    // The order follows the element names, not the keys that are sent. "area" sorts first, so its
    // four ruvo_workingarea_ keys lead the list. "font" likewise puts its four keys between
    // "count" and "gain".
    const std::vector<std::string> want = {
        "ruvo_workingarea_x=-10.000000", "ruvo_workingarea_y=20.000000", "ruvo_workingarea_w=30.500000",
        "ruvo_workingarea_h=40.000000", "colour=255", "count=42", "font_pointsize=14", "font_style=93",
        "font_weight=700", "font_facename=Sans", "gain=1.500000", "label=xyz", "load=/a/b.txt", "mode=1",
        "nomenu=0", "on=0", "ruvo_cycletime=250", "speed=7.500000"};
    EXPECT_EQ(pairs(), want);
}

// Every number field of a plug-in's dialog, typed into with the keyboard
// and left with Tab as the user does: the camera's "Width" and "Frame
// interval" (integer spins; letters became 0 and 99999999999 became the
// maximum, silently), the poll cycle time, a decimal field and the integer
// and decimal value columns of a parameter page. Text that is no number
// keeps the value held, a number beyond the range is limited, both mark the
// field with its range; OK sends what the fields show.
TEST_F(ConfigDialogTest, NumberFieldsRefuseLettersAndMarkLimitedValues) {
    cycleTime = 40000;
    build("<ruvo-config><dialogue><general>"
          "<param text=\"Frame interval\" name=\"interval\" type=\"integer\"><min>40</min><max>60000</max>"
          "<default>40</default><unit>ms</unit></param>"
          "<param text=\"Width\" name=\"width\" type=\"integer\"><min>0</min><max>8192</max><default>640</default>"
          "<unit>px</unit></param>"
          "<param text=\"Speed\" name=\"speed\" type=\"float\"><min>0.5</min><max>10</max><accuracy>2</accuracy>"
          "<default>2.25</default></param>"
          "</general><parampanel text=\"P\">"
          "<param text=\"Gain\"><paramcol name=\"gain\" type=\"integer\" default=\"3\" min=\"0\" max=\"20\"/>"
          "<valuecol name=\"gainread\" type=\"integer\"/></param>"
          "<param text=\"Level\"><paramcol name=\"level\" type=\"float\" default=\"1.5\" min=\"0\" max=\"5\"/>"
          "<valuecol name=\"levelread\" type=\"float\" min=\"-1\" max=\"9\"/></param>"
          "</parampanel></dialogue></ruvo-config>",
          true);
    // One entry typed into one field and the state expected after the field was left.
    struct fieldCase {
        const char *field;   // element name; "gain:column" for its value column
        const char *typed;
        const char *shown;   // what the field shows after it was left
        bool marked;
        const char *range;   // in the tool tip of a marked field
    };
    // The rows run in order in one dialog, and each starts from what the previous row on the same
    // field left behind. "abc" in width shows 640 because that is the default still held. The row
    // with 1280 also proves that a valid entry clears the mark set by 99999999999. The last row of
    // a field decides what OK sends, so reordering changes the pairs expected below. "gain:column"
    // has no range in its description and uses the 0 to 20 of its paramcol.
    const fieldCase cases[] = {
        {"width", "abc", "640", true, "0 to 8192"},
        {"width", "99999999999", "8192", true, "0 to 8192"},
        {"width", "1280", "1280", false, ""},
        {"interval", "abc", "40", true, "40 to 60000"},
        {"interval", "99999999999", "60000", true, "40 to 60000"},
        {"interval", "5", "40", true, "40 to 60000"},
        {"interval", "250", "250", false, ""},
        {"ruvo_cycletime", "x", "40", true, "25 to 60000"},
        {"ruvo_cycletime", "70000", "60000", true, "25 to 60000"},
        {"speed", "fast", "2.25", true, "0.50 to 10.00"},
        {"speed", "99", "10.00", true, "0.50 to 10.00"},
        {"gain", "abc", "3", true, "0 to 20"},
        {"gain", "77", "20", true, "0 to 20"},
        {"gain:column", "q", "0", true, "0 to 20"},
        {"level", "1e9", "5.0000", true, "0.0000 to 5.0000"},
    };
    // Splits "gain:column" at the colon and looks up "gain". Any suffix selects the value column,
    // and a name without a colon gives the main control. An unknown element gives null.
    auto fieldOf = [&](const std::string &name) -> wxWindow * {
        const size_t colon = name.find(':');
        const uiElementDefinition *e = decoder->findElement(name.substr(0, colon).c_str());
        if (!e) return nullptr;
        return colon == std::string::npos ? e->control : e->valueColumnControl;
    };
    // Reads the text on the screen and not the number behind it, because the rows are about what
    // the user sees. Whatever is not a spin control is taken to be a text control, so other kinds
    // of field must not be put in the table.
    auto shownIn = [](wxWindow *w) {
        if (auto *spin = dynamic_cast<wxSpinCtrl *>(w)) return text(spin->GetTextValue());
        return text(static_cast<wxTextCtrl *>(w)->GetValue());
    };
    // Both number field classes report the mark through HasInputError, but they are tried one
    // after the other. A plain wxWidgets control matches neither and fails the test, which catches
    // a number input built without the marking.
    auto marked = [](wxWindow *w) {
        if (auto *spin = dynamic_cast<ruvoSpinCtrl *>(w)) return spin->HasInputError();
        if (auto *field = dynamic_cast<ruvoFloatCtrl *>(w)) return field->HasInputError();
        ADD_FAILURE() << "not a number field of the platform";
        return false;
    };
    run([&] {
        // The simulator sends keys to whichever window has the keyboard focus and not to a given
        // control. The dialog is raised and pending events are handled first, so that the keys
        // arrive here.
        dialog->Raise();
        skrvtest::drainEvents(200);
        wxUIActionSimulator keys;
        for (const fieldCase &c : cases) {
            SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
            wxWindow *field = fieldOf(c.field);
            ASSERT_NE(field, nullptr);
            if (auto *book = decoder->getNotebook()) {
                // A field on a hidden page cannot take the focus, so the page that is its direct
                // parent is selected. If inputs moved into a nested panel, this comparison would
                // no longer find their page.
                for (size_t i = 0; i < book->GetPageCount(); ++i)
                    if (book->GetPage(i) == field->GetParent()) book->SetSelection(i);
            }
            skrvtest::drainEvents(100);
            field->SetFocus();
            skrvtest::drainEvents(100);
            // Selects and deletes the old text so that the typed one replaces it. Tab then moves
            // the focus away, and leaving the field is what triggers the check; without it the raw
            // text would still be there.
            keys.Char('a', wxMOD_CONTROL);
            keys.Char(WXK_DELETE);
            keys.Text(c.typed);
            keys.Char(WXK_TAB);
            skrvtest::drainEvents(200);
            EXPECT_EQ(shownIn(field), c.shown);
            EXPECT_EQ(marked(field), c.marked);
            // The tip is checked for unmarked fields too, because the range text from an earlier
            // limited entry must be gone once a valid one follows.
            const std::string tip = text(field->GetToolTipText());
            if (c.marked)
                EXPECT_NE(tip.find(std::string("Allowed range: ") + c.range), std::string::npos) << tip;
            else
                EXPECT_EQ(tip.find("Allowed range"), std::string::npos) << tip;
        }
        // The picture is for looking at; nothing compares it.
        const std::string shot = skrvtest::outDir("config_dialog") + "/marked_fields.png";
        skrvtest::saveScreenshot(dialog.get(), shot);
        click(dialog->FindWindow(wxID_OK));
    });
    EXPECT_TRUE(dialog->isAccepted());
    // The 60000 ms to which 70000 was limited, in microseconds.
    EXPECT_EQ(cycleTime, 60000000);
    const std::vector<std::string> sent = pairs();
    // Looks for these pairs one by one, so their order and the other pairs do not matter here.
    for (const char *pair : {"width=1280", "interval=250", "ruvo_cycletime=60000", "speed=10.000000", "gain=20",
                             "level=5.000000"})
        EXPECT_NE(std::find(sent.begin(), sent.end(), pair), sent.end()) << pair;
}

// A value out of range keeps the dialog open with the page and label named;
// Cancel then sends nothing.
TEST_F(ConfigDialogTest, ARangeErrorKeepsTheDialogOpenAndCancelSendsNothing) {
    build("<dialogue><stdpanel text=\"Laser\"><param text=\"Power\" name=\"power\" type=\"float\"><min>0</min>"
          "<max>100</max><default>50</default></param><param text=\"Tag\" name=\"tag\" type=\"string\"><min>2</min>"
          "</param></stdpanel></dialogue>");
    // Sampled inside the script, because IsModal() is false in any case once ShowModal has
    // returned.
    bool stillOpen = false;
    run([&] {
        // Set from code without the focus leaving the field, so 150 is not limited to 100 as a
        // typed value would be, and the range check on OK has to catch it.
        wxDynamicCast(control("power"), ruvoFloatCtrl)->ChangeValue("150");
        click(dialog->FindWindow(wxID_OK));
        stillOpen = dialog->IsModal();
        // EXPECT with an if replaces ASSERT here. A fatal failure would return from the script
        // before Cancel is clicked, and the modal loop would keep running.
        EXPECT_EQ(boxes->count(), 1u);
        if (boxes->count() >= 1) {
            EXPECT_EQ(text(boxes->calls()[0].message),
                      "Illegal data entered for \"Laser, Power\":\nNumber has to be within range 0.000000 .. "
                      "100.000000!");
        }
        // A text below its shortest length.
        wxDynamicCast(control("power"), ruvoFloatCtrl)->ChangeValue("60");
        wxDynamicCast(control("tag"), wxTextCtrl)->ChangeValue("a");
        click(dialog->FindWindow(wxID_OK));
        EXPECT_EQ(boxes->count(), 2u);
        if (boxes->count() >= 2) {
            EXPECT_EQ(text(boxes->calls()[1].message), "Illegal data entered for \"Laser, Tag\":\nText is too short!");
        }
        click(dialog->FindWindow(wxID_CANCEL));
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(dialog->isAccepted());
    EXPECT_TRUE(pairs().empty());
}

// Enable rules must hold right after the build and again after each change of the box or option
// they name. Rules that name an option without a value, or an element defined further down, have
// no effect.
TEST_F(ConfigDialogTest, EnableRulesFollowCheckBoxesAndOptionChoices) {
    build("<dialogue><stdpanel text=\"S\">"
          "<param text=\"Use\" name=\"use\" type=\"checkbox\"><default>0</default></param>"
          "<param text=\"Kind\" name=\"kind\" type=\"option\"><value>A</value><value>B</value><default>1</default>"
          "</param>"
          "<param text=\"Lock\" name=\"lock\" type=\"checkbox\"><default>0</default></param>"
          "<param text=\"ByBox\" name=\"bybox\" type=\"integer\"><enableon>use</enableon></param>"
          "<param text=\"ByB\" name=\"byb\" type=\"integer\"><enableon value=\"2\">kind</enableon></param>"
          "<param text=\"NoValue\" name=\"novalue\" type=\"integer\"><state>DISABLED</state>"
          "<enableon>kind</enableon></param>"
          "<param text=\"Locked\" name=\"locked\" type=\"integer\"><disableon>lock</disableon>"
          "<disableon>kind</disableon><enableon>later</enableon></param>"
          "<param text=\"Later\" name=\"later\" type=\"checkbox\"/>"
          "</stdpanel></dialogue>");
    EXPECT_FALSE(control("bybox")->IsEnabled());
    // "kind" starts at its first value and this rule asks for value 2.
    EXPECT_FALSE(control("byb")->IsEnabled());
    EXPECT_FALSE(control("novalue")->IsEnabled());  // its own state; the option without value links nothing
    // "later" is unticked, but it is defined after "locked", so the enableon rule naming it does
    // not disable anything.
    EXPECT_TRUE(control("locked")->IsEnabled());
    auto *use = wxDynamicCast(control("use"), wxCheckBox);
    use->SetValue(true);
    click(use, wxEVT_CHECKBOX);
    EXPECT_TRUE(control("bybox")->IsEnabled());
    // The label is switched together with the input, and the unit control as well, as checked
    // further down.
    EXPECT_TRUE(decoder->findElement("bybox")->labelControl->IsEnabled());
    auto *kind = wxDynamicCast(control("kind"), wxComboBox);
    // Index 1 is the second value, "B", which the rule of "byb" counts as 2. "novalue" must stay
    // as it was, because its rule gives no value.
    kind->SetSelection(1);
    click(kind, wxEVT_COMBOBOX);
    EXPECT_TRUE(control("byb")->IsEnabled());
    EXPECT_FALSE(control("novalue")->IsEnabled());
    auto *lock = wxDynamicCast(control("lock"), wxCheckBox);
    lock->SetValue(true);
    click(lock, wxEVT_CHECKBOX);
    EXPECT_FALSE(control("locked")->IsEnabled());
    EXPECT_FALSE(decoder->findElement("locked")->unitControl->IsEnabled());
    lock->SetValue(false);
    click(lock, wxEVT_CHECKBOX);
    // "kind" still stands at "B" here, so this also shows that the disableon rule without a value
    // does not hold "locked" back.
    EXPECT_TRUE(control("locked")->IsEnabled());
}

// The colour, file and working-area buttons open their choosers; what is
// chosen there is shown and sent on OK.
TEST_F(ConfigDialogTest, ButtonsOpenTheirChoosers) {
    build("<dialogue><stdpanel text=\"S\">"
          "<param text=\"Colour\" name=\"colour\" type=\"colorbutton\"><default>0</default></param>"
          "<param text=\"Log\" name=\"log\" type=\"filesave\"><default>/tmp/a.log</default></param>"
          "<param text=\"Field\" name=\"field\" type=\"workingarea\"><x>-10</x><y>10</y><w>20</w><h>20</h>"
          "<accuracy>3</accuracy></param></stdpanel></dialogue>");
    std::vector<ruvoColourDialogCall> colourCalls;
    // The hook answers in place of the real colour chooser and records how it was called. It
    // captures colourCalls by reference, so it must be removed before this test returns.
    ruvoColourDialogSetTestHook([&](const ruvoColourDialogCall &call) {
        colourCalls.push_back(call);
        return wxColour(0, 128, 255);
    });
    std::vector<ruvoFileDialogCall> fileCalls;
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &call) {
        fileCalls.push_back(call);
        wxArrayString answer;
        answer.Add("/tmp/b.log");
        return answer;
    });
    // The working-area dialog: a new width, then OK.
    struct areaScript : wxEventFilter {
        // An event filter sees the events of the whole application while it is registered. The
        // destructor takes it out again, so it cannot outlive this object.
        areaScript() { wxEvtHandler::AddFilter(this); }
        ~areaScript() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent &event) override {
            // The init event arrives while the dialog is being opened, before its modal loop runs.
            // The typing and the OK click are therefore queued with CallAfter. Dialogs of other
            // classes, such as the settings dialog itself, fail the cast and are left alone.
            if (event.GetEventType() == wxEVT_INIT_DIALOG)
                if (auto *area = dynamic_cast<DlgWorkingArea *>(event.GetEventObject())) {
                    ++shown;
                    area->CallAfter([area] {
                        area->getInput(DlgWorkingArea::FIELD_WIDTH)->ChangeValue("30");
                        click(area->FindWindow(wxID_OK));
                    });
                }
            // Lets the event go on to its normal handlers, since the filter just watches.
            return Event_Skip;
        }
        int shown = 0;
    } areaDialog;
    run([&] {
        click(control("colour"));
        // The chooser button is found through controlId. For "field" at least, the control member
        // is the text that shows the value and not the button. A click returns after its chooser
        // has closed, so the choosers open one after the other.
        click(dialog->FindWindow(decoder->findElement("log")->controlId));
        click(dialog->FindWindow(decoder->findElement("field")->controlId));
        click(dialog->FindWindow(wxID_OK));
    });
    // Empty hooks are put back before the first ASSERT, because a failing ASSERT returns and would
    // leave hooks referring to vectors that no longer exist.
    ruvoColourDialogSetTestHook(ruvoColourDialogHook());
    ruvoFileDialogSetTestHook(ruvoFileDialogHook());
    ASSERT_EQ(colourCalls.size(), 1u);
    EXPECT_EQ(text(colourCalls[0].title), "Choose the background colour");
    ASSERT_EQ(fileCalls.size(), 1u);
    EXPECT_EQ(text(fileCalls[0].title), "Save file");
    EXPECT_EQ(text(fileCalls[0].wildcard), "*.*");
    // The default "/tmp/a.log" is offered without its folder. As the description gives no filter,
    // the wildcard is "*.*".
    EXPECT_EQ(text(fileCalls[0].name), "a.log");
    EXPECT_EQ(areaDialog.shown, 1);
    EXPECT_EQ(text(wxDynamicCast(control("field"), wxTextCtrl)->GetValue()), "-10.000, 10.000 - 30.000 x 20.000");
    // In name order: colour, field (the area's four keys), log.
    const std::vector<std::string> want = {"colour=16744448",
                                           "ruvo_workingarea_x=-10.000000",
                                           "ruvo_workingarea_y=10.000000",
                                           "ruvo_workingarea_w=30.000000",
                                           "ruvo_workingarea_h=20.000000",
                                           "log=/tmp/b.log"};
    EXPECT_EQ(pairs(), want);
}

// "Read Value" sends the values, starts the device, shows what it reads back
// and stops it; without the configuration capability OK sends nothing but
// is accepted.
TEST_F(ConfigDialogTest, ReadValueAndAPluginWithoutConfigurationValues) {
    const char *description = "<dialogue><parampanel text=\"P\"><param text=\"Channel\" name=\"channel\" "
                              "type=\"integer\"><min>0</min><max>1000</max><default>1</default>"
                              "<valuecol name=\"read\" type=\"integer\" min=\"0\" max=\"1000\"/></param>"
                              "<param text=\"Plain\" name=\"plain\" type=\"integer\"><max>9</max></param>"
                              "</parampanel></dialogue>";
    build(description);
    run([&] {
        wxDynamicCast(control("channel"), wxSpinCtrl)->SetValue(321);
        // Reading works on the value shown, so the 321 set a line earlier is sent first and then
        // read back into the value column.
        wxWindow *read = dialog->FindWindow(decoder->findElement("channel")->readButtonId);
        EXPECT_NE(read, nullptr);
        if (read) click(read);
        // An element without value column shows nothing.
        click(dialog->FindWindow(decoder->findElement("plain")->readButtonId));
        click(dialog->FindWindow(wxID_CANCEL));
    });
    // The dialog has ended but its object lives until it is reset, so the controls can still be
    // read.
    EXPECT_EQ(wxDynamicCast(decoder->findElement("channel")->valueColumnControl, wxSpinCtrl)->GetValue(), 321);
    EXPECT_EQ(boxes->count(), 0u);
    std::vector<std::string> events;
    for (const auto &l : logOf("scanner", ""))
        if (l.ev() == "init" || l.ev() == "exit" || l.ev() == "config") events.push_back(l.ev());
    // One "config" per element, channel and plain, then a start and a stop, and all of that for
    // each of the two clicks. The click for "plain" runs the full round too, although it has no
    // column to show a result.
    const std::vector<std::string> want = {"config", "config", "init", "exit", "config", "config", "init", "exit"};
    EXPECT_EQ(events, want);  // Cancel does not take back what "Read Value" sent

    // The variant without RUVO_CAPABILITY_CONFIG_VALUES.
    auto *plain = new ExternalIOLib(wxString::FromUTF8(SIM_VARIANT_DIR) + "/sim_scanner_noconfig.so", 0, nullptr);
    ASSERT_TRUE(plain->isLoaded());
    void *other = plain->ruvo_create_instance2(2);
    // The log already holds the pairs sent by "Read Value", so the test compares counts instead of
    // expecting an empty list.
    const size_t before = pairs().size();
    build(description, false, plain, other);
    run([&] { click(dialog->FindWindow(wxID_OK)); });
    EXPECT_TRUE(dialog->isAccepted());
    EXPECT_EQ(pairs().size(), before);
    // The dialog and decoder must go before the instance, and the instance before the library that
    // created it. TearDown could not do this, since it releases only the fixture's own instance.
    dialog.reset();
    decoder.reset();
    plain->ruvo_delete_instance(other);
    delete plain;
}

// Two dialogs built from the same description look alike on the screen;
// a different value shows. The inputs are disabled so that no focus or
// caret differs between the pictures.
TEST_F(ConfigDialogTest, TheBuiltDialogLooksTheSameEachTime) {
    const std::string out = skrvtest::outDir("config_dialog");
    // Builds a fresh dialog, takes the picture while it is shown and cancels it. The comparison
    // uses the image loaded back from the file, so a failed run leaves the pictures to look at.
    auto shot = [&](const char *xml, const std::string &name) {
        build(xml);
        wxImage image;
        run([&] {
            skrvtest::drainEvents(200);
            EXPECT_TRUE(skrvtest::saveScreenshot(dialog.get(), out + "/" + name));
            click(dialog->FindWindow(wxID_CANCEL));
        });
        image.LoadFile(wxString::FromUTF8(out + "/" + name), wxBITMAP_TYPE_PNG);
        return image;
    };
    const char *a = "<dialogue><stdpanel text=\"S\"><param text=\"Count\" name=\"n\" type=\"integer\"><max>9</max>"
                    "<default>3</default><state>disabled</state></param><param text=\"On\" name=\"on\" type=\"checkbox\">"
                    "<state>disabled</state></param></stdpanel></dialogue>";
    // Differs from the first description in the default alone, 7 instead of 3, so the changed
    // pixels come from one digit.
    const char *b = "<dialogue><stdpanel text=\"S\"><param text=\"Count\" name=\"n\" type=\"integer\"><max>9</max>"
                    "<default>7</default><state>disabled</state></param><param text=\"On\" name=\"on\" type=\"checkbox\">"
                    "<state>disabled</state></param></stdpanel></dialogue>";
    const wxImage first = shot(a, "dialog_a1.png"), again = shot(a, "dialog_a2.png"), other = shot(b, "dialog_b.png");
    ASSERT_TRUE(first.IsOk() && again.IsOk() && other.IsOk());
    ASSERT_EQ(first.GetSize(), again.GetSize());
    // Pixels that differ; a text caret may blink between two pictures.
    auto differing = [](const wxImage &x, const wxImage &y) {
        // Pictures of unequal size count as different in every pixel, which also avoids reading
        // past the end of the smaller one.
        if (x.GetSize() != y.GetSize()) return long(x.GetWidth()) * x.GetHeight();
        long n = 0;
        const unsigned char *p = x.GetData(), *q = y.GetData();
        // wxImage keeps three bytes per pixel, red, green and blue. A pixel counts once, however
        // many of its bytes differ.
        for (long i = 0; i < long(x.GetWidth()) * x.GetHeight(); ++i)
            if (std::memcmp(p + 3 * i, q + 3 * i, 3) != 0) ++n;
        return n;
    };
    const long same = differing(first, again), changed = differing(first, other);
    EXPECT_LE(same, 30) << same;
    // The change must exceed the noise by more than 20 pixels: if the equal pair differs in 5, the
    // other pair needs at least 26.
    EXPECT_GT(changed, same + 20) << changed;
}

}  // namespace

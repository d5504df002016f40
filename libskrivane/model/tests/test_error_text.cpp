/*
 * Pins down how error codes turn into user-visible text and message boxes. Most tests call
 * getErrorText directly and compare the result with literal strings, varying the code, the
 * context, the plug-in source and the name output. The later ones go through showErrorBox while a
 * recorder collects the calls, so message, caption and style can be read back. The globals
 * resourceBundle and engineInitPtr are pointed at short-lived objects and set back to null before
 * those objects go away.
 */
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "model/error_text.h"
#include "model/resource_bundle.h"
#include "ruvo_dlib.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "skrvtest/msgbox.h"

namespace {

// Every code of the shared table that has a text of its own.
const int kCodesWithText[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,   15,   16,
                              18, 19, 20, 21, 23, 25, 26, 27, 29, 32, 33, 34, 4099, 4107, 4109};

TEST(ErrorText, EveryCodeWithATextHasItsOwn) {
    for (int code : kCodesWithText) {
        const wxString text = getErrorText(code, nullptr, nullptr, wxString(), nullptr);
        EXPECT_FALSE(text.empty()) << code;
        // The fallback text is not empty either, so the check above would miss a code that fell
        // through to it.
        EXPECT_EQ(text.Find("An unknown error occured"), wxNOT_FOUND) << code;
    }
    EXPECT_EQ(getErrorText(3, nullptr, nullptr, "", nullptr), "Could not access required device!");
    EXPECT_EQ(getErrorText(26, nullptr, nullptr, "", nullptr), "Operation was stopped!");
    // Success gives an empty text even with a context: no "ctx:" line is put in front of nothing.
    EXPECT_EQ(getErrorText(RUVO_OK, nullptr, nullptr, "ctx", nullptr), "");
}

TEST(ErrorText, CodesWithoutTextAreUnknown) {
    // 0 is in this list although RUVO_OK gives an empty text, so success is not the value 0. Code
    // 17 lands here because no plug-in source is passed to ask.
    for (int code : {0, 17, 22, 24, 28, 30, 31, 768, 1001, 99999, -5})
        EXPECT_EQ(getErrorText(code, nullptr, nullptr, "", nullptr),
                  wxString::Format("An unknown error occured (%d)", code))
            << code;
}

TEST(ErrorText, ContextGoesInFrontOnlyForFileAndDataCodes) {
    EXPECT_EQ(getErrorText(19, nullptr, nullptr, "/jobs/a.skrvp", nullptr),
              "/jobs/a.skrvp:\nCould not open file, reading of data failed!");
    EXPECT_EQ(getErrorText(19, nullptr, nullptr, "", nullptr), "Could not open file, reading of data failed!");
    EXPECT_EQ(getErrorText(18, nullptr, nullptr, "", nullptr), "Could not create file, saving of data failed!");
    for (int code : {5, 18, 19, 20, 21, 25, 27, 4107, 4109})
        EXPECT_TRUE(getErrorText(code, nullptr, nullptr, "ctx", nullptr).StartsWith("ctx:\n")) << code;
    // For these codes the context is dropped without a trace, so callers may pass one without
    // knowing which kind of code they hold.
    for (int code : {2, 3, 16, 26, 34, 4099})
        EXPECT_FALSE(getErrorText(code, nullptr, nullptr, "ctx", nullptr).StartsWith("ctx")) << code;
}

TEST(ErrorText, TextsPassTheTranslationBundle) {
    ruvoResourceBundle bundle;
    // parseTranslationLine takes no bundle argument, so the global has to be set before the lines
    // are parsed.
    resourceBundle = &bundle;
    parseTranslationLine("Operation was stopped! = Vorgang wurde angehalten!");
    // The key is the pattern with %d still in it: the lookup comes before the number is filled in,
    // so one entry serves all unknown codes, here 30.
    parseTranslationLine("An unknown error occured (%d) = Unbekannter Fehler (%d)");
    EXPECT_EQ(getErrorText(26, nullptr, nullptr, "", nullptr), "Vorgang wurde angehalten!");
    EXPECT_EQ(getErrorText(30, nullptr, nullptr, "", nullptr), "Unbekannter Fehler (30)");
    bundle.clear();
    resourceBundle = nullptr;
}

TEST(ErrorText, CustomCodeWithAPluginWithoutEntries) {
    // A library without the plug-in entries: the generic text, the engine's
    // name for the plug-in.
    ruvoDlib *self = ruvo_dlib_load(PLAIN_LIBRARY);
    ASSERT_NE(self, nullptr);
    errorSource source{self, "laser_sim"};
    // The old content shows that the name output is overwritten, and further down that a code
    // without a plug-in empties it.
    wxString name = "stale";
    EXPECT_EQ(getErrorText(17, &source, nullptr, "", &name), "An undefined error occurred");
    EXPECT_EQ(name, "laser_sim");
    EXPECT_EQ(getErrorText(3, nullptr, nullptr, "", &name), "Could not access required device!");
    EXPECT_EQ(name, "");
    ruvo_dlib_release(self);
}

TEST(ErrorText, CustomCodeAsksThePlugin) {
    ruvoDlib *lib = ruvo_dlib_load(ERRTEXT_PLUGIN);
    ASSERT_NE(lib, nullptr);
    errorSource source{lib, "fallback"};
    // Its address merely serves as a non-null instance for the plug-in.
    int instance = 0;
    wxString name;
    const wxString text = getErrorText(17, &source, &instance, "ctx", &name);
    // "Overheated " is 11 characters, and 11 + 189 = 200. The text also starts without "ctx:", so
    // the context is not added to a plug-in's own text.
    EXPECT_EQ(text, "Overheated " + wxString(189, 'E'));  // at most 200 bytes, untranslated
    // The plug-in's name wins over "fallback" and is read as UTF-8: the two bytes C2 B5 become one
    // character.
    EXPECT_EQ(name, wxString::FromUTF8("Sim Laser \xC2\xB5"));
    // The plug-in refuses without an instance: the generic text.
    EXPECT_EQ(getErrorText(17, &source, nullptr, "", &name), "An undefined error occurred");
    EXPECT_EQ(getErrorText(17, nullptr, nullptr, "", nullptr), "An unknown error occured (17)");
    ruvo_dlib_release(lib);
}

// Points engineInitPtr at a record with default values for the length of one test. GoogleTest
// builds a new fixture for each test, so the recorder starts with no calls.
class ErrorBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        init.resetDefaults();
        engineInitPtr = &init;
    }
    void TearDown() override { engineInitPtr = nullptr; }
    engineInitData init;
    skrvtest::MessageBoxRecorder boxes;
};

TEST_F(ErrorBoxTest, SilentForSuccessAndFinishedElements) {
    showErrorBox(RUVO_OK, nullptr, nullptr, nullptr, "");
    // 768 has no text of its own and would read as an unknown error, so the box function has to
    // filter it out itself.
    showErrorBox(768, nullptr, nullptr, nullptr, "");
    EXPECT_EQ(boxes.count(), 0u);
    showErrorBox(RUVO_ERROR_STOPPED, nullptr, nullptr, nullptr, "");
    ASSERT_EQ(boxes.count(), 1u);
    const ruvoMessageBoxCall call = boxes.calls()[0];
    EXPECT_EQ(call.message, "Operation was stopped!");
    EXPECT_EQ(call.caption, "Error");
    EXPECT_EQ(call.style, wxOK | wxICON_ERROR | wxSTAY_ON_TOP);
}

TEST_F(ErrorBoxTest, NothingWhileMessageBoxesAreOff) {
    init.showUI = 0x7F;
    // One plain code, one that takes a context and one unknown code: the switch works ahead of all
    // three kinds of text.
    for (int code : {3, 19, 30}) showErrorBox(code, nullptr, nullptr, nullptr, "x");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ErrorBoxTest, PluginNameGoesInFront) {
    ruvoDlib *self = ruvo_dlib_load(PLAIN_LIBRARY);
    ASSERT_NE(self, nullptr);
    errorSource source{self, "scanner_sim"};
    showErrorBox(17, &source, nullptr, nullptr, "");
    ASSERT_EQ(boxes.count(), 1u);
    // The name is set off by a colon and a line break, the same form getErrorText uses for a
    // context.
    EXPECT_EQ(boxes.calls()[0].message, "scanner_sim:\nAn undefined error occurred");
    ruvo_dlib_release(self);
}

}  // namespace

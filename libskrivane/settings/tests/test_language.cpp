// The language of the user interface: codes and names, the choice of the
// languages found on disk, and the first-start dialog storing the choice.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/engine_paths.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "settings/admin/adminServices.h"
#include "settings/language_settings.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> entries(const wxChoice &choice) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < choice.GetCount(); ++i) out.push_back(choice.GetString(i).utf8_string());
    return out;
}

std::string selected(const wxChoice &choice) { return choice.GetStringSelection().utf8_string(); }

// A text that is neither a known code nor a known name comes back unchanged, as fr does both ways.
// The cs name is split into two literals because the hex escape would otherwise swallow the e that
// follows it.
TEST(LanguageNames, BothDirectionsIgnoreCaseAndPassUnknownTextsThrough) {
    const struct {
        const char *code, *name;
    } table[] = {{"ru", "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9 \xd1\x8f\xd0\xb7\xd1\x8b\xd0\xba"},
                 {"de", "Deutsch"},
                 {"cs",
                  "\xc4\x8c"
                  "e\xc5\xa1ki"},
                 {"es", "Espa\xc3\xb1ol"},
                 {"zh", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87"}};
    for (const auto &row : table) {
        EXPECT_EQ(languageDisplayName(row.code).utf8_string(), row.name) << row.code;
        EXPECT_EQ(languageCodeFromName(wxString::FromUTF8(row.name)), row.code) << row.code;
    }
    EXPECT_EQ(languageDisplayName("DE"), "Deutsch");
    EXPECT_EQ(languageCodeFromName("deutsch"), "de");
    EXPECT_EQ(languageCodeFromName("English (default)"), "xxxx");
    EXPECT_EQ(languageDisplayName("xxxx"), "xxxx");  // the default has a name only one way
    EXPECT_EQ(languageDisplayName("fr"), "fr");
    EXPECT_EQ(languageCodeFromName("fr"), "fr");
}

// The code sits in an area of 24 bytes at offset 1252, of which the first 12 carry characters. The
// test looks at the raw bytes, since the getter alone could not show what is left behind.
TEST(LanguageCode, StoredAsAsciiAndClearedAsAWholeArea) {
    machineSettings settings;
    resetMachineSettings(&settings);
    uint8_t *area = reinterpret_cast<uint8_t *>(&settings) + 1252;
    std::memset(area, 0x5A, 24);  // left-overs of an older version
    setLanguageCode(settings, "fr");
    EXPECT_EQ(getLanguageCode(settings), "fr");
    // The literal spells out all 12 character bytes, two letters and ten zeros, so a 0x5A
    // surviving after the text would fail.
    EXPECT_EQ(std::memcmp(area, "fr\0\0\0\0\0\0\0\0\0\0", 12), 0);
    setLanguageCode(settings, "abcdefghijklmnop");
    EXPECT_EQ(getLanguageCode(settings), "abcdefghijkl");  // 12 characters, no terminator needed
    setLanguageCode(settings, wxString());
    EXPECT_EQ(getLanguageCode(settings), "");
    for (int i = 0; i < 24; ++i) EXPECT_EQ(area[i], 0) << i;
}

class LanguageChoiceTest : public ::testing::Test {
  protected:
    // Only skrivcore_fr.property and skrivcore_de.property should be offered; common_it has
    // another prefix, and readme has neither the prefix nor the ending.
    void SetUp() override {
        folder = fs::path(skrvtest::outDir("language")) / "translations";
        fs::remove_all(folder);
        fs::create_directories(folder / "skrivcore_dir.property");  // folders do not count
        for (const char *name : {"skrivcore_fr.property", "skrivcore_de.property", "common_it.property", "readme"})
            std::ofstream(folder / name) << "x = y\n";
        frame = new wxFrame(nullptr, wxID_ANY, "Languages");
        choice = new wxChoice(frame, wxID_ANY);
    }
    void TearDown() override {
        // Destroying a frame is deferred to the event loop, so the pending events are run to free
        // it within this test; choice goes with it as its child.
        frame->Destroy();
        skrvtest::drainEvents();
    }
    // Starts every case from a list with just Automatic in it and selected, since the function
    // under test adds to what is there. A stored code that is not offered therefore leaves
    // Automatic selected.
    void fill(const char *stored, const fs::path &where) {
        choice->Clear();
        choice->Append("Automatic");
        choice->SetSelection(0);
        fillLanguageChoiceFrom(wxString::FromUTF8(where.string()), stored, choice);
    }
    fs::path folder;
    wxFrame *frame = nullptr;
    wxChoice *choice = nullptr;
};

// DE and XXXX show that the stored code is matched without regard to case. No skrivcore_it file
// exists, so it ends at Automatic, and fr appears under its bare code because it has no display
// name.
TEST_F(LanguageChoiceTest, OffersTheTranslationsFoundAndSelectsTheStoredOne) {
    const std::vector<std::string> offered = {"Automatic", "Deutsch", "fr", "English (default)"};
    const struct {
        const char *stored, *selected;
    } cases[] = {
        {"", "Automatic"}, {"DE", "Deutsch"}, {"fr", "fr"}, {"XXXX", "English (default)"}, {"it", "Automatic"}};
    for (const auto &c : cases) {
        fill(c.stored, folder);
        EXPECT_EQ(entries(*choice), offered) << c.stored;
        EXPECT_EQ(selected(*choice), c.selected) << c.stored;
    }
    // Without the folder there is nothing to offer, not even the default.
    fill("xxxx", folder / "missing");
    EXPECT_EQ(entries(*choice), std::vector<std::string>{"Automatic"});
}

// The dialog reads the translations beside the engine; a language of its own
// makes the test independent of what other tests put there.
class LanguageDialogTest : public ::testing::Test {
  protected:
    // HOME is redirected before any settings path is asked for, so that Apply saves into the
    // scratch home. The stored language starts as de, a value no dialog run here picks, so an
    // unwanted change is visible.
    void SetUp() override {
        const fs::path home = fs::path(skrvtest::outDir("language")) / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        translations = fs::path(engineLibraryDir().utf8_string()) / "translations";
        fs::create_directories(translations);
        std::ofstream(translations / "skrivcore_qq.property") << "Apply = Qapply\n";
        data = allocProjectData();
        ASSERT_NE(data, nullptr);
        resetMachineSettings(&data->machine);
        setLanguageCode(data->machine, "de");
    }
    void TearDown() override {
        // Only this file is removed, because the folder beside the engine may hold translations
        // that other tests put there.
        fs::remove(translations / "skrivcore_qq.property");
        freeProjectData(data);
    }
    // Shows the dialog modally, choosing entry and pressing the button once
    // the dialog runs; the dialog's modal result.
    int runDialog(const char *entry, int button) {
        DlgLanguageSettings dialog(nullptr, data, nullptr);
        // ShowModal blocks, so the click is queued first and runs once the dialog's event loop
        // turns. The reference to the local dialog stays valid, as ShowModal returns only after
        // the click has ended it.
        dialog.CallAfter([&dialog, entry, button] {
            wxChoice *choice = dialog.getChoice();
            choice->SetSelection(choice->FindString(wxString::FromUTF8(entry)));
            wxCommandEvent click(wxEVT_BUTTON, button);
            click.SetEventObject(dialog.FindWindow(button));
            dialog.FindWindow(button)->GetEventHandler()->ProcessEvent(click);
        });
        return dialog.ShowModal();
    }
    std::string savedFile() const { return getMachineSettingsPath().utf8_string(); }
    fs::path translations;
    projectData *data = nullptr;
};

int projectChanges = 0;

// Button 5101 cancels and 5102 applies. Cancel runs first, while the fresh home has no settings
// file, so that a file written by mistake would be noticed.
TEST_F(LanguageDialogTest, ApplyStoresAndSavesCancelChangesNothing) {
    adminHost.markProjectChanged = [] { ++projectChanges; };
    EXPECT_EQ(runDialog("qq", 5101), 5101);
    EXPECT_EQ(projectChanges, 0);
    EXPECT_EQ(getLanguageCode(data->machine), "de");
    EXPECT_FALSE(fs::exists(savedFile()));

    EXPECT_EQ(runDialog("qq", 5102), 5102);
    EXPECT_EQ(getLanguageCode(data->machine), "qq");
    EXPECT_EQ(projectChanges, 1);  // closing the application asks to save
    ASSERT_TRUE(fs::exists(savedFile()));
    machineSettings stored;
    EXPECT_TRUE(loadMachineSettings(&stored, false));
    EXPECT_EQ(getLanguageCode(stored), "qq");

    EXPECT_EQ(runDialog("English (default)", 5102), 5102);
    EXPECT_EQ(getLanguageCode(data->machine), "xxxx");

    EXPECT_EQ(runDialog("Automatic", 5102), 5102);
    EXPECT_EQ(getLanguageCode(data->machine), "");
    EXPECT_TRUE(loadMachineSettings(&stored, false));
    EXPECT_EQ(getLanguageCode(stored), "");
    // adminHost is global; putting back an empty one keeps later tests from calling the counting
    // lambda.
    adminHost = adminServices{};
}

// The request to choose appears once: the two lines said the same in
// English.
TEST_F(LanguageDialogTest, TheRequestIsShownOnce) {
    DlgLanguageSettings dialog(nullptr, data, nullptr);
    std::vector<wxString> labels;
    for (wxWindow *child : dialog.GetChildren())
        if (auto *text = dynamic_cast<wxStaticText *>(child)) labels.push_back(text->GetLabel());
    int requests = 0;
    for (const wxString &label : labels)
        if (label.Lower().Find("please set your preferred language") != wxNOT_FOUND) ++requests;
    // The count ignores case and surrounding text, so a second wording of the same request is
    // found; the next line pins the exact label.
    EXPECT_EQ(requests, 1);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Please set your preferred language:"), labels.end());
}

}  // namespace

/*
 * Tests how a ruvoResourceBundle finds, reads and applies translation files. The tests write small
 * .property files into a folder of their own, hand loadFile the path without language and suffix,
 * and then ask translateText for texts, which come back unchanged when no entry matches. The file
 * lookup is also tested alone through findTranslationFile, where only the names in the folder
 * count. Loads add up in the bundle until clear, so the order of the loadFile calls within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/resource_bundle.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

class ResourceBundleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(skrvtest::outDir("resource_bundle")) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Leftovers of an earlier run must go first: the lookup searches this folder, so a stale
        // core_de_CH.property would change its result.
        fs::remove_all(dir);
        fs::create_directories(dir);
        bundle.clear();
    }
    void TearDown() override { bundle.clear(); }
    void write(const std::string &name, const std::string &text) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a load. Binary mode keeps line feeds and UTF-16 bytes as given.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    wxString base(const char *name) { return wxString::FromUTF8((dir / name).string()); }
    fs::path dir;
    ruvoResourceBundle bundle;
};

TEST_F(ResourceBundleTest, KeysMatchInAnyLetterCase) {
    // The literal is split because a hex escape takes in every hex digit that follows: with ffnen
    // joined on, the f's would become part of the second escape.
    write("core_de.property",
          "Open Project = Projekt \xC3\xB6"
          "ffnen\n");
    bundle.loadFile(base("core"), "de");
    const wxString expected = wxString::FromUTF8(
        "Projekt \xC3\xB6"
        "ffnen");
    EXPECT_EQ(bundle.translateText("Open Project"), expected);
    EXPECT_EQ(bundle.translateText("OPEN project"), expected);
    EXPECT_EQ(bundle.translateText("Close Project"), "Close Project");  // untranslated: unchanged, case kept
    EXPECT_EQ(bundle.translateText(""), "");
}

// Line rules: comments, short lines, lines without or starting with the
// separator, escaped line breaks, later lines replacing earlier ones,
// trailing blanks, empty translations.
TEST_F(ResourceBundleTest, LineRules) {
    write("core_de.property",
          "# Commented = Kommentar\n"
          "a = b\n"
          "x=y\n"
          "No separator here\n"
          " = starts with separator\n"
          "Line\\nBreak = Zeile\\nUmbruch\n"
          "Twice = Erst\n"
          "Twice = Zweit   \t\n"
          "Empty = \n"
          "abc\n");
    bundle.loadFile(base("core"), "de");
    EXPECT_EQ(bundle.translateText("# Commented"), "# Commented");
    EXPECT_EQ(bundle.translateText("a"), "b");  // five characters are enough
    EXPECT_EQ(bundle.translateText("x=y"), "x=y");
    EXPECT_EQ(bundle.translateText("Line\nBreak"), "Zeile\nUmbruch");
    EXPECT_EQ(bundle.translateText("twice"), "Zweit");
    EXPECT_EQ(bundle.translateText("Empty"), "Empty");
    EXPECT_EQ(bundle.translateText(""), "");
}

TEST_F(ResourceBundleTest, ClearEmptiesAndXxxxLoadsNothing) {
    write("core_de.property", "Yes = Ja\n");
    write("core.property", "No = Nein\n");
    // Only core_de.property is taken although core.property exists too, so No stays untranslated
    // below.
    bundle.loadFile(base("core"), "de");
    bundle.loadFile(base("core"), "XXXX");  // nothing, not even the plain file
    EXPECT_EQ(bundle.translateText("Yes"), "Ja");
    EXPECT_EQ(bundle.translateText("No"), "No");
    bundle.clear();
    EXPECT_EQ(bundle.translateText("Yes"), "Yes");
}

TEST_F(ResourceBundleTest, LaterFilesOverrideEarlierOnes) {
    write("a_de.property", "Mark = Markieren\nStop = Halt\n");
    write("b_de.property", "Mark = Beschriften\n");
    bundle.loadFile(base("a"), "de");
    bundle.loadFile(base("b"), "de");
    EXPECT_EQ(bundle.translateText("Mark"), "Beschriften");
    EXPECT_EQ(bundle.translateText("Stop"), "Halt");
}

// File choice: the language asked for, then the system locale in full and as
// language code, then the first <name>_<code>_* of the folder, then the
// plain file.
TEST_F(ResourceBundleTest, FileLookupOrder) {
    // The folder gains one file at a time, and each new one outranks those before it for the
    // language asked for in that step. Empty files do.
    const wxString b = base("core");
    EXPECT_EQ(findTranslationFile(b, "de", "de_AT"), "");
    write("core.property", "");
    EXPECT_EQ(findTranslationFile(b, "de", "de_AT"), b + ".property");
    write("core_de_CH.property", "");
    EXPECT_EQ(findTranslationFile(b, "de", "de_AT"), b + "_de_CH.property");
    write("core_de.property", "");
    // No French file exists yet, so the locale decides: de_AT has no file either, and its code de
    // gives core_de.property, ahead of core_de_CH.property.
    EXPECT_EQ(findTranslationFile(b, "fr", "de_AT"), b + "_de.property");
    write("core_de_AT.property", "");
    EXPECT_EQ(findTranslationFile(b, "fr", "de_AT"), b + "_de_AT.property");
    write("core_fr.property", "");
    EXPECT_EQ(findTranslationFile(b, "fr", "de_AT"), b + "_fr.property");
    EXPECT_EQ(findTranslationFile(b, "xXxX", "de_AT"), "");
    EXPECT_EQ(findTranslationFile(b, "", ""), b + ".property");
}

TEST_F(ResourceBundleTest, ReadsUtf16FilesWithByteOrderMark) {
    const std::u16string text = u"\xFEFFSave = Speichern\n";
    std::string bytes;
    for (char16_t c : text) {
        // Low byte first: the mark U+FEFF becomes FF FE and S becomes 53 00, which is
        // little-endian UTF-16.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    write("core_de.property", bytes);
    bundle.loadFile(base("core"), "de");
    EXPECT_EQ(bundle.translateText("save"), "Speichern");
}

TEST_F(ResourceBundleTest, MissingFileAddsNothing) {
    bundle.loadFile(base("absent"), "de");
    EXPECT_EQ(bundle.translateText("Anything"), "Anything");
}

}  // namespace

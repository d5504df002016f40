// The bug-report archive: what goes in and in which order, what stays out
// (the user file, the MQTT password), its name, and failed writes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DlgBase.h"
#include "marking/ExternalIOLib.h"
#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_filedlg.h"
#include "ruvo_unicode.h"
#include "settings/admin/Bugreport.h"
#include "settings/admin/adminServices.h"
#include "model/engine_init_data.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

struct zipEntry {
    std::string name;
    std::string data;
};

// Keeps the entries in the order they stand in the archive, so that names() can be compared with
// an expected list in one step.
struct zipContents {
    std::string comment;
    std::vector<zipEntry> entries;
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const zipEntry &e : entries) out.push_back(e.name);
        return out;
    }
    // Gives the first entry of exactly that name, or null if there is none. The pointer leads into
    // entries, so the zipContents must outlive it.
    const zipEntry *find(const std::string &name) const {
        for (const zipEntry &e : entries)
            if (e.name == name) return &e;
        return nullptr;
    }
};

// Reads the whole archive into memory in one forward pass. The stream check is an EXPECT because
// gtest's ASSERT macros only work in functions that return void.
zipContents readZip(const fs::path &path) {
    zipContents out;
    wxFileInputStream file(wxString::FromUTF8(path.string()));
    EXPECT_TRUE(file.IsOk());
    wxZipInputStream zip(file);
    std::unique_ptr<wxZipEntry> entry;
    // GetNextEntry hands over a new object that the caller owns, so reset() takes it and frees the
    // one before. The comma then makes the pointer itself the loop condition, and null ends the
    // loop.
    while (entry.reset(zip.GetNextEntry()), entry) {
        zipEntry e;
        // The Unix form gives forward slashes whatever the platform, which the expected names such
        // as "data/skrvlog" rely on.
        e.name = entry->GetName(wxPATH_UNIX).utf8_string();
        char buffer[4096];
        while (!zip.Eof()) {
            zip.Read(buffer, sizeof buffer);
            // A read may fill only part of the buffer, above all the last one of an entry, so only
            // the bytes LastRead() counts are kept.
            e.data.append(buffer, zip.LastRead());
        }
        out.entries.push_back(e);
    }
    // A zip stores its comment at the very end, so it is asked for once all entries have been
    // passed.
    out.comment = zip.GetComment().utf8_string();
    return out;
}

// Creates the folders above the file as well. The stream is a temporary that closes at the end of
// its statement, so the text is written out before the function returns.
void writeFile(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class BugreportTest : public ::testing::Test {
  protected:
    // Gives each test an empty home and an empty output folder. The environment is changed before
    // userConfigDir() is asked, so that the folder it names can follow the new home. Clearing the
    // output folder keeps an archive of an earlier test from satisfying an exists() check.
    void SetUp() override {
        home = fs::path(skrvtest::outDir("bugreport")) / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        config = fs::path(userConfigDir().utf8_string());
        out = fs::path(skrvtest::outDir("bugreport")) / "out";
        fs::remove_all(out);
        fs::create_directories(out);

        init.resetDefaults();
        project = allocProjectData();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(initProjectData(&init, project), RUVO_OK);
        resetMachineSettings(&project->machine);
        // adminHost is shared by the whole process. It is emptied here and again in TearDown, so
        // that callbacks one test installs do not reach the next.
        adminHost = adminServices{};
    }
    void TearDown() override {
        adminHost = adminServices{};
        // The contents are released first, while the structure that holds them still exists.
        releaseProjectData(project);
        freeProjectData(project);
    }
    // The files a machine in use has in its configuration folder.
    void machineFiles() {
        writeFile(config / "skrvlog", "log 0\n");
        writeFile(config / "skrvlog1", "log 1\n");
        writeFile(config / ".corrui", "corr\n");
        writeFile(config / ".skrvuiSPLT", "split\n");
        writeFile(config / "skrvhome.rtdat", "hashes\n");
        writeFile(config / "skrvhome.rtbak", "old hashes\n");
        writeFile(home / "CrashDumps" / "Skrivane_4711.dmp", "dump");
        // A dump of another program in the same folder, there to show that the archive picks by
        // name and does not take the whole folder.
        writeFile(home / "CrashDumps" / "firefox_1.dmp", "not ours");
        writeFile(home / "MiniDumps" / "Tarvisk.mdmp", "mini");
        machineSettings settings;
        resetMachineSettings(&settings);
        // The text is stored as two bytes per character, high byte first: nine characters make 18
        // bytes. The zero bytes inside would stop a string copy at once, hence memcpy with a
        // length.
        std::memcpy(settings.mqttPassword, "\0t\0o\0p\0s\0e\0c\0r\0e\0t", 18);
        std::memcpy(settings.mqttUser, "\0p\0l\0a\0n\0t", 10);
        // These settings go to disk only; project->machine never gets this user name or password.
        // Finding the user name in the archive therefore shows that the settings entry comes from
        // the saved file.
        ASSERT_EQ(saveMachineSettings(nullptr, &settings), RUVO_OK);
    }

    fs::path home, config, out;
    engineInitData init;
    projectData *project = nullptr;
};

TEST(BugreportName, UsesTheCalendarYear) {
    // 3 January 2021 belongs to week 53 of 2020; the name must still say 2021.
    EXPECT_EQ(Bugreport::proposedName(wxDateTime(3, wxDateTime::Jan, 2021, 14, 5)), "bug_2021_01_03_14_05.zip");
    // The opposite case: this Tuesday already belongs to week 1 of 2025, so a week-based year
    // would be one too high. It also shows the padding, 9:07 becoming 09_07.
    EXPECT_EQ(Bugreport::proposedName(wxDateTime(31, wxDateTime::Dec, 2024, 9, 7)), "bug_2024_12_31_09_07.zip");
}

TEST_F(BugreportTest, TheArchiveHoldsTheTableInOrderWithoutSecrets) {
    machineFiles();
    init.appVersion = "Host 7.1";
    const fs::path lastProject = out / "last.skrvp";
    writeFile(lastProject, "last project");
    ruvo_unicode_stringToCharUTF32BE(wxString::FromUTF8(lastProject.string()), project->machine.lastProjectPath, 350);
    adminHost.lastUndoSnapshotPath = [] { return wxString::FromUTF8((fs::path(skrvtest::outDir("bugreport")) / "out" / "undo7.skrvp").string()); };
    writeFile(out / "undo7.skrvp", "undo");
    // Stands in for the real window picture: it writes to whatever path it is given and reports
    // success. The content is no real image, so the test checks only the entry's name.
    adminHost.saveMainWindowSnapshot = [](const wxString &path) {
        std::ofstream(path.utf8_string()) << "png";
        return true;
    };

    DlgBase::lastDialogSnapshot = wxImage(40, 30);  // the last dialog the user saw
    Bugreport report(&init);
    report.appendText("Imported 3 files");
    report.setLastImportFile(wxString::FromUTF8((out / "drawing.dxf").string()));
    writeFile(out / "drawing.dxf", "0\nEOF\n");
    const fs::path target = out / "report.zip";
    std::vector<int> steps;
    ASSERT_EQ(report.writeArchive(wxString::FromUTF8(target.string()), project, [&](int s) { steps.push_back(s); }),
              RUVO_OK);
    EXPECT_EQ(steps.back(), Bugreport::kProgressRange);

    const zipContents zip = readZip(target);
    EXPECT_EQ(zip.comment, "Skrivane debug archive");  // showUI 255 has bit 0x1: still the standard edition
    // The whole list is compared, so a missing, extra or swapped entry fails. That also covers
    // what must stay out: firefox_1.dmp, skrvhome.rtdat and skrvhome.rtbak.
    const std::vector<std::string> expected = {
        "data/skrvlog",       "data/skrvlog1",        "data/.corrui",         "data/drawing.dxf",
        "crash/Skrivane_4711.dmp", "mcrash/Tarvisk.mdmp", "data/.skrvui",        "data/.skrvuiSPLT",
        "data/sample.skrvp",  "data/lastprj.skrvp",   "data/lastundo.skrvp",  "window.png",
        "dialogue.png", "statistics.txt"};
    EXPECT_EQ(zip.names(), expected);
    DlgBase::lastDialogSnapshot = wxImage();
    // A PNG file begins with one non-text byte followed by these three letters, so this shows the
    // image was really encoded.
    EXPECT_EQ(zip.find("dialogue.png")->data.substr(1, 3), "PNG");

    // The settings copy has the MQTT password zeroed and nothing else changed.
    const zipEntry *settings = zip.find("data/.skrvui");
    ASSERT_NE(settings, nullptr);
    // Checked with ASSERT before the substr calls below, which throw if their start lies beyond
    // the end of the data.
    ASSERT_EQ(settings->data.size(), size_t(MACHINE_SETTINGS_SIZE));
    const size_t at = offsetof(machineSettings, mqttPassword);
    EXPECT_EQ(settings->data.substr(at, 256), std::string(256, '\0'));
    // Searches the whole file, not just the field, for the start of the password. The explicit
    // length of 7 is needed because the literal contains zero bytes.
    EXPECT_EQ(settings->data.find(std::string("t\0o\0p\0s", 7)), std::string::npos);
    EXPECT_EQ(settings->data.substr(offsetof(machineSettings, mqttUser), 10), std::string("\0p\0l\0a\0n\0t", 10));

    // The project snapshot is a project file the loader reads back.
    const zipEntry *sample = zip.find("data/sample.skrvp");
    ASSERT_NE(sample, nullptr);
    const fs::path samplePath = out / "sample.skrvp";
    writeFile(samplePath, sample->data);
    // Loads into a second, freshly initialised project, so nothing in the fixture's own project
    // can hide a faulty snapshot.
    projectData *back = allocProjectData();
    ASSERT_EQ(initProjectData(&init, back), RUVO_OK);
    drvxProject loader(&init);
    EXPECT_EQ(loader.loadProject(wxString::FromUTF8(samplePath.string()), back, back->rootGroup, false, false, false,
                                 false, false, false),
              RUVO_OK);
    releaseProjectData(back);
    freeProjectData(back);

    const std::string statistics = zip.find("statistics.txt")->data;
    EXPECT_EQ(statistics.find("Skrivane "), 0u);
    // The line breaks on both sides show that the appended text stands on a line of its own.
    EXPECT_NE(statistics.find("\r\nImported 3 files\r\n"), std::string::npos);
    EXPECT_NE(statistics.find("\r\nAPPVERSION Host 7.1"), std::string::npos);
    EXPECT_EQ(zip.find("data/Skrivane/skrvhome.rtdat"), nullptr);

    // The pictures passed through a private folder that is gone again.
    for (const auto &entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("skrvbug", 0), std::string::npos) << entry.path();
}

// Files of both editions lie ready, so the flags alone decide which set is packed.
TEST_F(BugreportTest, TheSinteringEditionIsToldByTheInternalFlags) {
    writeFile(config / ".pelmoraSPLT", "split\n");
    writeFile(config / ".skrvuiSPLT", "split\n");
    writeFile(home / "CrashDumps" / "Pelmora3D.dmp", "dump");
    init.intFlags = 1;
    Bugreport report(&init);
    const fs::path target = out / "sinter.zip";
    ASSERT_EQ(report.writeArchive(wxString::FromUTF8(target.string()), project, {}), RUVO_OK);
    const zipContents zip = readZip(target);
    EXPECT_EQ(zip.comment, "Pelmora3D debug archive");
    EXPECT_NE(zip.find("data/.pelmoraSPLT"), nullptr);
    EXPECT_NE(zip.find("crash/Pelmora3D.dmp"), nullptr);
    EXPECT_EQ(zip.find("data/.skrvuiSPLT"), nullptr);

    // Only init changes, not the report made from it, so the flags must be read anew at each
    // write. With 3 the lowest bit is still set, so testing that bit alone would choose the wrong
    // edition. Writing to the same target also shows that the earlier archive is replaced.
    init.intFlags = 3;  // not the sintering edition
    ASSERT_EQ(report.writeArchive(wxString::FromUTF8(target.string()), project, {}), RUVO_OK);
    const zipContents standard = readZip(target);
    EXPECT_EQ(standard.comment, "Skrivane debug archive");
    EXPECT_EQ(standard.find("crash/Pelmora3D.dmp"), nullptr);
    EXPECT_NE(standard.find("data/.skrvuiSPLT"), nullptr);
}

TEST_F(BugreportTest, AFailedWriteGives20AndLeavesNoFile) {
    Bugreport report(&init);
    // A folder that does not exist: the file cannot even be created.
    const fs::path missing = out / "no" / "such" / "report.zip";
    EXPECT_EQ(report.writeArchive(wxString::FromUTF8(missing.string()), project, {}), RUVO_ERROR_WRITE_FILE);
    EXPECT_FALSE(fs::exists(missing));
    // A file limit below the archive's size: the writes fail part way, the
    // last ones only when the archive is closed.
    std::string noise(200000, '\0');
    uint32_t seed = 12345;
    // The fixed seed gives the same bytes on every run. The top byte is used because the lowest
    // byte of such a generator repeats every 256 steps, which deflate would shrink.
    for (char &c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 24);  // deflate cannot shrink it
    writeFile(config / "skrvlog", noise);
    const fs::path cut = out / "cut.zip";
    // A run without a limit comes first to learn the full size. The noise alone keeps it far above
    // 60000, so the two smaller limits strike while entries are being written.
    ASSERT_EQ(report.writeArchive(wxString::FromUTF8(cut.string()), project, {}), RUVO_OK);
    // The last bytes are the archive's directory, written when it is closed.
    const long whole = long(fs::file_size(cut));
    fs::remove(cut);
    for (long limit : {1024L, 60000L, whole - 20}) {
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that writeArchive can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
        // afterwards.
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
        const int rc = report.writeArchive(wxString::FromUTF8(cut.string()), project, {});
        // Restored before the checks, because the limit holds for every file the process writes,
        // including any test output.
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(rc, RUVO_ERROR_WRITE_FILE) << limit;
        EXPECT_FALSE(fs::exists(cut)) << limit;
    }
}

// The whole command as a user meets it: the privacy question, the file
// dialog with the proposed name, the archive or the error box.
TEST_F(BugreportTest, GenerateAsksFirstAndReportsAFailedWrite) {
    skrvtest::MessageBoxRecorder boxes;
    std::vector<ruvoFileDialogCall> dialogs;
    wxString answer;
    // Replaces the file dialog and records each call. It captures answer by reference, so the test
    // steers later calls by assigning to it; while it is empty, the hook returns no path, which
    // stands for Cancel.
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &call) {
        dialogs.push_back(call);
        wxArrayString paths;
        if (!answer.empty()) paths.Add(answer);
        return paths;
    });
    Bugreport::clock = [] { return wxDateTime(3, wxDateTime::Jan, 2021, 14, 5); };
    Bugreport report(&init);

    boxes.pushAnswer(wxNO);
    EXPECT_EQ(report.generate(nullptr, project), RUVO_ERROR_STOPPED);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].caption, "Privacy warning");
    // Masked first, so that the box may carry further style bits without failing the test.
    EXPECT_EQ(boxes.calls()[0].style & (wxYES_NO | wxICON_WARNING), wxYES_NO | wxICON_WARNING);
    EXPECT_TRUE(dialogs.empty());

    boxes.pushAnswer(wxYES);  // and Cancel in the file dialog
    EXPECT_EQ(report.generate(nullptr, project), RUVO_ERROR_STOPPED);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].name, "bug_2021_01_03_14_05.zip");
    EXPECT_EQ(dialogs[0].title, "Save bugreport file");
    EXPECT_EQ(dialogs[0].style, long(wxFD_SAVE | wxFD_OVERWRITE_PROMPT));

    answer = wxString::FromUTF8((out / "bug.zip").string());
    boxes.pushAnswer(wxYES);
    EXPECT_EQ(report.generate(nullptr, project), RUVO_OK);
    EXPECT_TRUE(fs::exists(out / "bug.zip"));
    EXPECT_EQ(readZip(out / "bug.zip").names().back(), "statistics.txt");
    EXPECT_EQ(report.getLastFolder(), wxString::FromUTF8(out.string()));

    // Earlier steps have already shown boxes, so the check below counts from here.
    const size_t before = boxes.count();
    answer = wxString::FromUTF8((out / "gone" / "bug.zip").string());
    boxes.pushAnswer(wxYES);
    EXPECT_EQ(report.generate(nullptr, project), RUVO_ERROR_WRITE_FILE);
    EXPECT_FALSE(fs::exists(out / "gone" / "bug.zip"));
    ASSERT_EQ(boxes.count(), before + 2);  // the question, then the error box
    EXPECT_NE(boxes.calls().back().message.Find("bug.zip"), wxNOT_FOUND);

    // The hook refers to local variables of this test and must be gone before they are. The clock
    // is static too and would otherwise stay fixed for later tests.
    ruvoFileDialogSetTestHook(nullptr);
    Bugreport::clock = [] { return wxDateTime::Now(); };
}

// The scanner's version reaches the statistics while a marking engine runs.
TEST_F(BugreportTest, StatisticsCarryTheVersionsTheDevicesReported) {
    loadDevicePluginsFrom(wxString::FromUTF8(SIM_PLUGIN_DIR), nullptr);
    writeTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
    project->cardState[0] = DEVICE_PLUGIN_SCANNER;
    setenv("SKRV_SIM_DIR", out.c_str(), 1);
    auto *engine = new dataProcessing(project, nullptr, &init);
    ASSERT_TRUE(engine->openDevices(nullptr, 0, wxT("Opening"), wxString(), wxString(), 1, &init));
    // writeArchive is given no engine, so the running one is made known through this global.
    dataProcessingPtr = engine;
    // The version arrives some time after the devices open. Without this wait of up to 30 seconds
    // the archive could be written while it is still empty.
    EXPECT_TRUE(skrvtest::waitFor([&] { return engine->getHeadVersion(0)[0] != 0; }, 30000));

    Bugreport report(&init);
    const fs::path target = out / "versions.zip";
    ASSERT_EQ(report.writeArchive(wxString::FromUTF8(target.string()), project, {}), RUVO_OK);
    // The order matters: devices are closed while the engine exists, the global is cleared once
    // the engine is deleted, and the plugins go last because the engine uses them until then.
    engine->closeDevices(nullptr, true, false);
    delete engine;
    dataProcessingPtr = nullptr;
    releaseDevicePlugins();
    const zipContents zip = readZip(target);
    ASSERT_NE(zip.find("statistics.txt"), nullptr);
    const std::string statistics = zip.find("statistics.txt")->data;
    // Only the start of the line is checked, not the version itself; on failure the whole text is
    // printed.
    EXPECT_NE(statistics.find("\r\nSCN0 "), std::string::npos) << statistics;
}

}  // namespace

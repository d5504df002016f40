// Saves clear away the temporary files that saves killed before their
// rename left beside the same target, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "model/files/safeFile.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "modelTestEnv.h"
#include "ruvo_error.h"

namespace fs = std::filesystem;

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new modeltest::homeEnvironment("safe_file"));

// A file as a killed save leaves it: written, then not touched for ageSeconds.
void plant(const std::string &path, long ageSeconds) {
    modeltest::writeBytes(path, {'o', 'l', 'd'});
    const timeval now{time(nullptr) - ageSeconds, 0};
    const timeval times[2] = {now, now};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

std::set<std::string> namesIn(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class StaleTemporaries : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = modeltest::homePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string dir;
};

TEST_F(StaleTemporaries, ASaveRemovesThoseOfItsTargetAndLeavesEverythingElse) {
    const std::string target = dir + "/job.skrvp";
    const long old = kStaleTemporarySeconds + 3600;
    for (const char *name : {"job.skrvp.tmpAb12Cd", "job.skrvp.tmp000000", "job.skrvp.tmpzzzzzz"})
        plant(dir + "/" + name, old);
    const std::set<std::string> foreign = {
        "job.skrvp.tmpAb12C",    // five characters
        "job.skrvp.tmpAb12Cd7",  // seven
        "job.skrvp.tmpAb-2Cd",   // not a letter or digit
        "job.skrvp.tmpAb12Cd.bak", "job.skrvp.tmp",
        "other.skrvp.tmpAb12Cd",  // another target's
        "xjob.skrvp.tmpAb12Cd",    "job.skrvp.TMPAb12Cd",
    };
    for (const std::string &name : foreign) plant(dir + "/" + name, old);
    // One of our pattern that another save has just written, and one that a
    // save is writing right now (it holds the lock), however old it looks.
    plant(dir + "/job.skrvp.tmpFresh1", 0);
    plant(dir + "/job.skrvp.tmpLocked", old);
    const int writer = ::open((dir + "/job.skrvp.tmpLocked").c_str(), O_RDONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    // A folder and a link of our pattern are not files a save made.
    fs::create_directory(dir + "/job.skrvp.tmpFolder");
    fs::create_symlink(dir + "/job.skrvp.tmpAb12C", dir + "/job.skrvp.tmpLinked");

    ASSERT_EQ(replaceFileContents(wxString::FromUTF8(target.c_str()), "new", 3, 0600), RUVO_OK);
    ::close(writer);

    std::set<std::string> expected = foreign;
    expected.insert(
        {"job.skrvp", "job.skrvp.tmpFresh1", "job.skrvp.tmpLocked", "job.skrvp.tmpFolder", "job.skrvp.tmpLinked"});
    EXPECT_EQ(namesIn(dir), expected);
    EXPECT_EQ(modeltest::readBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

// The machine settings, whose copies hold the MQTT password: a killed save's
// copy goes with the next save.
TEST_F(StaleTemporaries, TheMachineSettingsSaveClearsAKilledSavesCopy) {
    const std::string target = dir + "/.skrvui";
    plant(target + ".tmpK9k9K9", kStaleTemporarySeconds + 5);
    std::unique_ptr<machineSettings> settings(new machineSettings);
    resetMachineSettings(settings.get());
    ASSERT_EQ(writeMachineSettingsFile(nullptr, settings.get(), wxString::FromUTF8(target.c_str())), RUVO_OK);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{".skrvui"});
}

}  // namespace

/*
 * Checks a log driven through free functions that share one open file: openLog names and starts
 * it, writeLog appends lines, closeLog and reopenLog interrupt and resume it. Older logs sit
 * beside the current one under the suffixes 1 to 3, and a rotation moves them up by one. The tests
 * work on real files in a directory per test and read them back. The fixture closes the log after
 * each test, since that open state would otherwise reach into the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/debug_log.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as written. A file that does not exist reads as an empty string, so
// callers can go through suffixes that may be absent.
std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

class DebugLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(skrvtest::outDir("debug_log")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "skrvlog").string();
    }
    void TearDown() override { closeLog(); }
    fs::path dir;
    std::string path;
};

TEST_F(DebugLogTest, LinesCarryTimeLevelTabAndMessage) {
    openLog(path);
    writeLog(3, "value %d and %s", 42, "text");
    writeLog(5, "second");
    closeLog();
    // The regex below must match the whole file, so this line would break it if written.
    writeLog(1, "dropped after close");
    const std::string text = readFile(path);
    EXPECT_TRUE(std::regex_match(text, std::regex("-?[0-9]+ 3\tvalue 42 and text\n-?[0-9]+ 5\tsecond\n"))) << text;
}

TEST_F(DebugLogTest, WithoutOpenLogNothingIsWrittenOrFails) {
    writeLog(1, "nobody listens");
    EXPECT_FALSE(isLogOpen());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(DebugLogTest, OpeningShiftsEveryGenerationAndDropsTheOldest) {
    writeFile(path, "current");
    writeFile(path + "1", "one");
    writeFile(path + "2", "two");
    writeFile(path + "3", "three");
    openLog(path);
    closeLog();
    EXPECT_EQ(readFile(path + "1"), "current");
    EXPECT_EQ(readFile(path + "2"), "one");
    EXPECT_EQ(readFile(path + "3"), "two");
    EXPECT_EQ(readFile(path), "");
}

TEST_F(DebugLogTest, MissingGenerationsAreSkipped) {
    writeFile(path, "current");
    writeFile(path + "2", "two");
    // The gap moves up with the rest: the current file goes to 1 and 2 goes to 3, leaving nothing
    // to fill 2.
    openLog(path);
    closeLog();
    EXPECT_EQ(readFile(path + "1"), "current");
    EXPECT_FALSE(fs::exists(path + "2"));
    EXPECT_EQ(readFile(path + "3"), "two");
}

// The size limit: exactly the limit stays, one byte more rotates on the
// next line of a level below 3, and level-3 lines never rotate.
TEST_F(DebugLogTest, RotatesOnlyAboveTheLimitAfterLowLevelLines) {
    openLog(path);
    closeLog();
    fs::remove(path + "1");
    // Leaves 20 bytes to the limit. The open and close above made the path known, so reopenLog
    // appends to this prepared file without shifting it.
    writeFile(path, std::string(kLogRotateSize - 20, 'x'));
    reopenLog();
    // Fill to exactly the limit with one level-1 line: no rotation.
    const size_t lineOverhead = std::to_string(static_cast<int>(std::time(nullptr))).size() + 4;  // " 1\t" "\n"
    // A ten-digit time gives an overhead of 14, so 6 letters of padding bring the line to exactly
    // 20 bytes.
    const std::string pad(20 - lineOverhead, 'y');
    writeLog(1, "%s", pad.c_str());
    EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(kLogRotateSize));
    EXPECT_FALSE(fs::exists(path + "1"));
    writeLog(3, "z");  // above the limit now, but level 3 never rotates
    EXPECT_GT(fs::file_size(path), static_cast<uintmax_t>(kLogRotateSize));
    EXPECT_FALSE(fs::exists(path + "1"));
    // The line itself still lands in the full file, which then becomes generation 1.
    writeLog(2, "rotate");  // level 2 tests the size after its line
    ASSERT_TRUE(fs::exists(path + "1"));
    EXPECT_GT(fs::file_size(path + "1"), static_cast<uintmax_t>(kLogRotateSize));
    EXPECT_EQ(fs::file_size(path), 0u);
    writeLog(3, "fresh");
    EXPECT_NE(readFile(path).find("fresh"), std::string::npos);
}

TEST_F(DebugLogTest, RotationWalksThroughThreeGenerations) {
    openLog(path);
    const std::string big(kLogRotateSize / 2, 'b');
    // The two halves and their line heads pass the limit at level 3 and stay in one file until the
    // level-1 line rotates it. After five rounds 4, 3 and 2 remain; 0 and 1 were dropped.
    for (int gen = 0; gen < 5; ++gen) {
        writeLog(3, "gen %d", gen);
        writeLog(3, "%s", big.c_str());
        writeLog(3, "%s", big.c_str());
        writeLog(1, "end %d", gen);  // each generation ends with a rotation
    }
    closeLog();
    EXPECT_NE(readFile(path + "1").find("gen 4"), std::string::npos);
    EXPECT_NE(readFile(path + "2").find("gen 3"), std::string::npos);
    EXPECT_NE(readFile(path + "3").find("gen 2"), std::string::npos);
    EXPECT_FALSE(fs::exists(path + "4"));
}

// Writers in many threads while the log rotates and is closed and reopened:
// every line that lands is whole, and nothing crashes.
TEST_F(DebugLogTest, ConcurrentWritersKeepLinesWhole) {
    openLog(path);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([t, &stop] {
            const std::string payload(200, static_cast<char>('a' + t));
            for (int i = 0; i < 3000 && !stop; ++i) writeLog(1 + (i % 3), "w%d %d %s", t, i, payload.c_str());
        });
    std::thread closer([] {
        for (int i = 0; i < 50; ++i) {
            closeLog();
            reopenLog();
            std::this_thread::yield();
        }
    });
    // The closer ends with reopenLog, so writers still running after it have an open log again.
    closer.join();
    for (auto &w : writers) w.join();
    closeLog();
    // "<time> <level>\tw<t> <i> " and 200 times the writer's letter.
    auto whole = [](const std::string &l) {
        const size_t tab = l.find('\t');
        if (tab == std::string::npos || tab < 3 || l.compare(tab + 1, 1, "w") != 0) return false;
        const int t = l[tab + 2] - '0';
        const size_t payload = l.rfind(' ') + 1;
        return t >= 0 && t < 6 && l.size() - payload == 200 &&
               l.find_first_not_of(static_cast<char>('a' + t), payload) == std::string::npos;
    };
    size_t lines = 0;
    for (const char *suffix : {"", "1", "2", "3"}) {
        std::istringstream in(readFile(path + suffix));
        std::string l;
        while (std::getline(in, l)) {
            ASSERT_TRUE(whole(l)) << l.substr(0, 80);
            ++lines;
        }
    }
    // Of at most 18000 lines, those written while the log was closed are lost, as are those in
    // dropped generations; the bound shows that enough were left to check.
    EXPECT_GT(lines, 1000u);
}

}  // namespace

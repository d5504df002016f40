// Shared set-up of the import tests: a project in memory with the pens of a
// new project, files written into this program's output folder, and the
// readers called the way the dispatcher calls them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entityTestEnv.h"
#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "skrvtest/paths.h"

namespace importtest {

namespace fs = std::filesystem;

// Gives an import test an empty folder of its own, a project in memory and an import context bound
// to that project. SetUp() runs the base set-up first, because the context takes its project
// pointer from there, and it keeps a copy of the shared import options that TearDown() puts back.
// A test writes its input with file(), starts a list, calls a reader with ctx and compares the
// geometry through expectPoints().
class ImportTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        dir = fs::path(skrvtest::outDir("import")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Left-over files from an earlier run go first, so a path the test never wrote really is
        // missing.
        fs::remove_all(dir);
        fs::create_directories(dir);
        options = importOptions();
        ctx.project = project;
        ctx.silent = true;
    }
    void TearDown() override {
        importOptions() = options;
        TreeTest::TearDown();
    }

    wxString file(const std::string &name, const std::string &bytes) {
        const fs::path p = dir / name;
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before a reader gets the path.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return wxString::FromUTF8(p.c_str());
    }
    wxString path(const std::string &name) const { return wxString::FromUTF8((dir / name).c_str()); }
    // Binary mode keeps "\r\n" as written; a file that can't be opened gives an empty string, not
    // a failure.
    static std::string readAll(const wxString &p) {
        std::ifstream in(std::string(p.utf8_str()), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // A list as the dispatcher starts it: one element with the default pen.
    void startList(importElementList &list) { ASSERT_TRUE(appendPenElement(list, -1, project, nullptr)); }

    struct pt {
        double x, y, z;
        uint32_t flags;
    };
    static std::vector<pt> points(const entityBase *e) {
        std::vector<pt> out;
        for (uint32_t i = 0; i < e->pointCount; ++i)
            out.push_back({e->geometry[i].x, e->geometry[i].y, e->geometry[i].z, e->geometry[i].flags});
        return out;
    }
    static void expectPoints(const entityBase *e, const std::vector<pt> &want, double tol = 1e-9) {
        const auto got = points(e);
        // Leaves only this helper on a mismatch, which keeps the loop below inside both vectors;
        // the calling test runs on.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, tol) << "point " << i;
            EXPECT_NEAR(got[i].y, want[i].y, tol) << "point " << i;
            EXPECT_NEAR(got[i].z, want[i].z, tol) << "point " << i;
            // Only the end-of-polyline bit is compared; other flags may differ unnoticed.
            EXPECT_EQ(got[i].flags & DRVX_POINT_LAST, want[i].flags & DRVX_POINT_LAST) << "point " << i;
        }
    }
    size_t penCount() const { return project->penLists[0]->size(); }

    fs::path dir;
    importContext ctx;
    importOptionsRecord options;
};

}  // namespace importtest

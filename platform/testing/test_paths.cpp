/*
 * Locates test data and output folders, letting environment variables override the defaults.
 */
#include "skrvtest/paths.h"

#include <cstdlib>
#include <filesystem>

namespace skrvtest {

std::string dataDir() {
    const char *d = std::getenv("SKRV_TEST_DATA");
    return d ? d : "../shared/testdata";
}

std::string outDir(const std::string &name) {
    const char *d = std::getenv("SKRV_TEST_OUT");
    std::filesystem::path p = d ? d : std::filesystem::temp_directory_path() / "skrv-test-out";
    p /= name;
    // Creates missing parents too; an existing folder is no error.
    std::filesystem::create_directories(p);
    return p.string();
}

}  // namespace skrvtest

// Where tests find shared test data and put what they write.
#pragma once
#include <string>

namespace skrvtest {

// Folder with the shared test photos and files (SKRV_TEST_DATA).
std::string dataDir();
// A fresh folder for this test program's output (SKRV_TEST_OUT/<name>),
// created when missing.
std::string outDir(const std::string &name);

}  // namespace skrvtest

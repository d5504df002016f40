// Which files the test process has mapped, for tests of what is loaded when.
#pragma once
#include <fstream>
#include <string>

namespace skrvtest {

// Whether a file whose name (not folder) contains part is mapped into this process.
inline bool mapped(const std::string &part) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find_last_of('/');
        if (slash != std::string::npos && line.find(part, slash) != std::string::npos) return true;
    }
    return false;
}

}  // namespace skrvtest

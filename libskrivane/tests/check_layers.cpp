// The engine's layer check: every non-test source of a room may include only
// its own room and the rooms below it (libskrivane/README.md names them).
// An include that breaks the rule fails the check unless the allow-list
// names it; an allow-list entry that no longer matches an include fails too,
// so the list can only shrink.
//
//   check_layers <engine folder> <allow-list>        0 clean, 1 broken rule or
//                                                     stale entry, 2 bad input
//   check_layers --scratch-test <engine folder> <allow-list> <scratch folder>
//       copies the engine's sources into the scratch folder, checks the copy
//       (must pass), adds one include of the main window to a model source
//       and checks again (must fail): shows that a new upward include is
//       caught.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Floors from the bottom up. Rooms on one floor may not include each other,
// except the host kit and the model: the kit is built from the model's
// translation catalogue and safe save, which the correction editor shares.
// The windows of the rooms below the dialogs (any ui/ folder inside model,
// elements, marking or import: element pages, import and device dialogs)
// are a floor of their own above the canvas and the settings, so that the
// rooms themselves build and run without any window above the dialogs.
const std::map<std::string, int> kFloor = {
    {"include", 0},   {"hostkit", 1},      {"model", 1},      {"elements", 2},     {"marking", 3},
    {"import", 3},    {"dialogs", 4},      {"canvas", 5},     {"settings", 5},     {"model/ui", 6},
    {"elements/ui", 6}, {"marking/ui", 6}, {"import/ui", 6},  {"markui", 7},       {"shell", 8},
};

bool sameRoomFamily(const std::string &a, const std::string &b) {
  // A room's windows may use the room itself.
  return a == b + "/ui";
}

bool mayInclude(const std::string &from, const std::string &to) {
  if (from == to || sameRoomFamily(from, to)) return true;
  if ((from == "hostkit" && to == "model") || (from == "model" && to == "hostkit")) return true;
  return kFloor.at(to) < kFloor.at(from);
}

std::string roomOf(const std::string &rel) {
  const auto slash = rel.find('/');
  if (slash == std::string::npos) return "";
  const std::string room = rel.substr(0, slash);
  if (!kFloor.count(room)) return "";
  const std::string windows = room + "/ui";
  if (kFloor.count(windows) && (rel.find("/ui/") != std::string::npos)) return windows;
  return room;
}

bool isTestOrBench(const fs::path &rel) {
  for (const auto &part : rel)
    if (part == "tests" || part == "bench") return true;
  return false;
}

// Resolves a quoted include the way the compiler does for the engine: the
// including file's folder first, then the engine folder, then the exported
// headers. Empty when the header is not the engine's (a library's).
std::string resolve(const fs::path &engine, const fs::path &fileDir, const std::string &name) {
  std::error_code ec;
  for (const fs::path &base : {fileDir, engine, engine / "include"}) {
    const fs::path p = (base / name).lexically_normal();
    if (fs::is_regular_file(p, ec)) return p.lexically_relative(engine).generic_string();
  }
  return "";
}

struct Finding {
  std::string from, to, fromRoom, toRoom;
};

std::vector<Finding> upwardIncludes(const fs::path &engine) {
  static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Finding> found;
  std::vector<fs::path> files;
  for (const auto &entry : fs::recursive_directory_iterator(engine)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = entry.path().lexically_relative(engine);
    const std::string ext = rel.extension().string();
    if ((ext == ".h" || ext == ".cpp") && !isTestOrBench(rel)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto &file : files) {
    const std::string rel = file.lexically_relative(engine).generic_string();
    const std::string room = roomOf(rel);
    if (room.empty()) continue;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, m, includeLine)) continue;
      const std::string target = resolve(engine, file.parent_path(), m[1].str());
      const std::string targetRoom = roomOf(target);
      if (targetRoom.empty() || mayInclude(room, targetRoom)) continue;
      found.push_back({rel, target, room, targetRoom});
    }
  }
  return found;
}

// Allow-list lines: "<from> -> <to>  # reason"; blank lines and lines
// starting with # are comments. A missing reason is refused.
bool readAllowList(const fs::path &path, std::set<std::pair<std::string, std::string>> &allowed) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "check_layers: cannot read %s\n", path.c_str());
    return false;
  }
  static const std::regex entry(R"(^\s*(\S+)\s*->\s*(\S+)\s*#\s*\S.*$)");
  std::string line;
  int number = 0;
  bool ok = true;
  while (std::getline(in, line)) {
    ++number;
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::smatch m;
    if (!std::regex_match(line, m, entry)) {
      std::fprintf(stderr, "%s:%d: expected \"<from> -> <to>  # reason\"\n", path.c_str(), number);
      ok = false;
      continue;
    }
    allowed.insert({m[1].str(), m[2].str()});
  }
  return ok;
}

int check(const fs::path &engine, const fs::path &allowPath) {
  std::error_code ec;
  if (!fs::is_directory(engine / "model", ec)) {
    std::fprintf(stderr, "check_layers: %s is not the engine folder\n", engine.c_str());
    return 2;
  }
  std::set<std::pair<std::string, std::string>> allowed;
  if (!readAllowList(allowPath, allowed)) return 2;
  std::set<std::pair<std::string, std::string>> used;
  int broken = 0;
  for (const auto &f : upwardIncludes(engine)) {
    if (allowed.count({f.from, f.to})) {
      used.insert({f.from, f.to});
      continue;
    }
    std::printf("%s includes %s: %s may not include %s\n", f.from.c_str(), f.to.c_str(), f.fromRoom.c_str(),
                f.toRoom.c_str());
    ++broken;
  }
  for (const auto &a : allowed) {
    if (used.count(a)) continue;
    std::printf("allow-list entry %s -> %s no longer matches an include: remove it\n", a.first.c_str(),
                a.second.c_str());
    ++broken;
  }
  std::printf("%zu allowed upward includes, %d problems\n", used.size(), broken);
  return broken ? 1 : 0;
}

int scratchTest(const fs::path &engine, const fs::path &allowPath, const fs::path &scratch) {
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  const fs::path copy = scratch / "libskrivane";
  fs::copy(engine, copy, fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "check_layers: cannot copy %s: %s\n", engine.c_str(), ec.message().c_str());
    return 2;
  }
  if (check(copy, allowPath) != 0) {
    std::fprintf(stderr, "check_layers: the unchanged copy already fails\n");
    return 1;
  }
  {
    std::ofstream out(copy / "model" / "debug_log.cpp", std::ios::app);
    out << "\n#include \"shell/window/MainWin.h\"\n";
  }
  const int after = check(copy, allowPath);
  fs::remove_all(scratch, ec);
  if (after != 1) {
    std::fprintf(stderr, "check_layers: a new upward include was not caught\n");
    return 1;
  }
  std::printf("a new upward include is caught\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 5 && std::string(argv[1]) == "--scratch-test") return scratchTest(argv[2], argv[3], argv[4]);
  if (argc == 3) return check(argv[1], argv[2]);
  std::fprintf(stderr,
               "usage: check_layers <engine folder> <allow-list>\n"
               "       check_layers --scratch-test <engine folder> <allow-list> <scratch folder>\n");
  return 2;
}

// The check of the names a README writes in backticks: a page that names a
// file, a test or a function that was renamed or removed sends a newcomer
// looking for what is not there. Each name is taken by its form:
//   - a file or folder (it has a '/', or ends in a source file's extension):
//     it exists, from the README's folder or from the repository's root
//     (a '*' in its last part: some entry of its folder matches);
//     a benchmark's case (`circleRings/360`, `plateTouches/*`) is found
//     among the BENCHMARK and BENCHMARK_CAPTURE registrations instead;
//   - a GoogleTest test, `Suite.Name` (or `Suite.*` for a whole suite): a
//     TEST, TEST_F or TEST_P of that suite and name in the sources;
//   - a plain name (a ctest test, a target, a function, a type, a constant;
//     `*` standing for any run of characters): a word of the sources or of
//     a CMakeLists, where every ctest test and target is defined.
// Anything else in backticks (code with blanks, calls, qualified names,
// numbers) is prose and left alone.
//
//   check_readme_names <repository root> <readme>...
//       0: every name found; 1: some not (each printed with its line);
//       2: bad input
//   check_readme_names --scratch-test <repository root> <scratch folder> <readme>...
//       checks a copy of each README with a wrong file, a wrong test and a
//       wrong name added (written in the scratch folder, resolved from the
//       README's own folder): must report exactly those three and fail,
//       while the README as it stands passes. Shows the check catches them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the sources define: the words (identifiers) of every source file and
// CMakeLists, the tests as "Suite.Name", and the benchmarks by name and by
// "name/capture".
struct Sources {
  std::set<std::string> words, suites, tests, benchmarks;
};

bool isSourceFile(const fs::path &p) {
  static const std::set<std::string> kExt = {".cpp", ".h", ".hpp", ".c", ".cc", ".cmake", ".py", ".sh"};
  return kExt.count(p.extension().string()) || p.filename() == "CMakeLists.txt";
}

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The identifier starting at or after i (skipping blanks), or "".
std::string identifierAt(const std::string &s, size_t &i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  const size_t start = i;
  while (i < s.size() && wordChar(s[i])) ++i;
  return s.substr(start, i - start);
}

// Whether s continues at i (after blanks) with c; moves past it.
bool takeChar(const std::string &s, size_t &i, char c) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// The registrations of tests and benchmarks: MACRO(first, second ...).
void readRegistrations(const std::string &text, Sources &src) {
  static const char *const kMacros[] = {"TEST", "TEST_F", "TEST_P", "BENCHMARK", "BENCHMARK_CAPTURE"};
  for (size_t at = 0; at < text.size();) {
    if (!(std::isupper(static_cast<unsigned char>(text[at])) && (at == 0 || !wordChar(text[at - 1])))) {
      ++at;
      continue;
    }
    size_t i = at;
    const std::string macro = identifierAt(text, i);
    at = i > at ? i : at + 1;
    if (std::find_if(std::begin(kMacros), std::end(kMacros), [&](const char *m) { return macro == m; }) ==
        std::end(kMacros))
      continue;
    if (!takeChar(text, i, '(')) continue;
    const std::string first = identifierAt(text, i);
    if (first.empty()) continue;
    std::string second;
    if (takeChar(text, i, ',')) second = identifierAt(text, i);
    if (macro.rfind("TEST", 0) == 0) {
      if (second.empty()) continue;
      src.suites.insert(first);
      src.tests.insert(first + "." + second);
    } else {
      src.benchmarks.insert(first);
      if (!second.empty()) src.benchmarks.insert(first + "/" + second);
    }
  }
}

Sources readSources(const fs::path &root) {
  Sources src;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path &p = it->path();
    const std::string name = p.filename().string();
    // Build folders and hidden ones (the repository's own records) hold no
    // sources of ours.
    if (it->is_directory(ec)) {
      if (!name.empty() && (name[0] == '.' || (it.depth() == 0 && name.rfind("build", 0) == 0)))
        it.disable_recursion_pending();
      continue;
    }
    if (!isSourceFile(p)) continue;
    std::ifstream in(p, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    for (size_t i = 0; i < text.size();) {
      if (!wordChar(text[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < text.size() && wordChar(text[j])) ++j;
      src.words.insert(text.substr(i, j - i));
      i = j;
    }
    readRegistrations(text, src);
  }
  return src;
}

// Whether text matches the pattern, '*' standing for any run of characters.
bool globMatch(const std::string &pattern, const std::string &text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == text[t]) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool anyMatches(const std::set<std::string> &names, const std::string &pattern) {
  if (pattern.find('*') == std::string::npos) return names.count(pattern) != 0;
  return std::any_of(names.begin(), names.end(), [&](const std::string &n) { return globMatch(pattern, n); });
}

bool isIdentifier(const std::string &s, bool starAllowed) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [&](char c) { return wordChar(c) || (starAllowed && c == '*'); });
}

bool hasFileExtension(const std::string &s) {
  static const char *const kExt[] = {".cpp", ".h", ".hpp", ".c", ".cc", ".md", ".txt", ".py", ".sh", ".cmake", ".allow", ".json", ".xml"};
  return std::any_of(std::begin(kExt), std::end(kExt), [&](const char *e) {
    const std::string ext = e;
    return s.size() > ext.size() && s.compare(s.size() - ext.size(), ext.size(), ext) == 0;
  });
}

enum class Kind { kProse, kFile, kTest, kName };

Kind kindOf(const std::string &s) {
  // Blanks, calls, templates, qualified names, options: code or prose.
  if (s.empty() || s.find_first_of(" \t()<>{}[]=;,'\"|:^&!?#@$%+\\") != std::string::npos) return Kind::kProse;
  if ((s[0] == '.' && s.rfind("./", 0) != 0 && s.rfind("../", 0) != 0) || s[0] == '-') return Kind::kProse;
  if (s.find('/') != std::string::npos || hasFileExtension(s)) return Kind::kFile;
  const size_t dot = s.find('.');
  if (dot != std::string::npos) {
    const std::string suite = s.substr(0, dot), name = s.substr(dot + 1);
    if (std::isupper(static_cast<unsigned char>(suite[0])) && isIdentifier(suite, false) &&
        (name == "*" || isIdentifier(name, false)))
      return Kind::kTest;
    return Kind::kProse;
  }
  return isIdentifier(s, true) && !std::all_of(s.begin(), s.end(), [](char c) { return c == '*'; }) ? Kind::kName
                                                                                                     : Kind::kProse;
}

// Whether some entry of the folder base/dir matches the pattern leaf ('*'
// standing for any run of characters).
bool someEntryMatches(const fs::path &base, const std::string &dir, const std::string &leaf) {
  std::error_code ec;
  for (fs::directory_iterator it(base / dir, ec), end; !ec && it != end; it.increment(ec))
    if (globMatch(leaf, it->path().filename().string())) return true;
  return false;
}

bool fileFound(const std::string &s, const fs::path &readmeDir, const fs::path &root, const Sources &src) {
  std::error_code ec;
  if (fs::exists(readmeDir / s, ec) || fs::exists(root / s, ec)) return true;
  // Files by a pattern in their last part (`hatch_*.cpp`): some file matches.
  const size_t last = s.find_last_of('/', s.size() > 1 ? s.size() - 2 : 0);
  const std::string dir = last == std::string::npos ? "" : s.substr(0, last + 1);
  std::string leaf = last == std::string::npos ? s : s.substr(last + 1);
  if (!leaf.empty() && leaf.back() == '/') leaf.pop_back();
  if (leaf.find('*') != std::string::npos && dir.find('*') == std::string::npos &&
      (someEntryMatches(readmeDir, dir, leaf) || someEntryMatches(root, dir, leaf)))
    return true;
  if (s.find('/') == std::string::npos) return false;
  // A benchmark's case: name/argument, name/capture or name/*.
  const size_t slash = s.find('/');
  const std::string first = s.substr(0, slash), rest = s.substr(slash + 1);
  if (!src.benchmarks.count(first) || rest.empty() || rest.find('/') != std::string::npos) return false;
  if (rest == "*" || std::all_of(rest.begin(), rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return true;
  return anyMatches(src.benchmarks, s);
}

struct Missing {
  int line;
  std::string name, what;
};

// The names of the README's text (resolved from readmeDir) that do not
// exist. Fenced code blocks are code, not names.
std::vector<Missing> check(const std::string &text, const fs::path &readmeDir, const fs::path &root,
                           const Sources &src) {
  std::vector<Missing> missing;
  std::istringstream lines(text);
  std::string line;
  bool fenced = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    for (size_t open = line.find('`'); open != std::string::npos;) {
      const size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string s = line.substr(open + 1, close - open - 1);
      open = line.find('`', close + 1);
      switch (kindOf(s)) {
        case Kind::kFile:
          if (!fileFound(s, readmeDir, root, src)) missing.push_back({number, s, "no such file, folder or benchmark"});
          break;
        case Kind::kTest: {
          const std::string suite = s.substr(0, s.find('.'));
          const bool found = s.substr(s.find('.') + 1) == "*" ? src.suites.count(suite) != 0 : src.tests.count(s) != 0;
          if (!found) missing.push_back({number, s, "no such GoogleTest test"});
          break;
        }
        case Kind::kName:
          if (!anyMatches(src.words, s)) missing.push_back({number, s, "named nowhere in the sources or CMakeLists"});
          break;
        case Kind::kProse:
          break;
      }
    }
  }
  return missing;
}

bool readFile(const fs::path &p, std::string &text) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::stringstream buf;
  buf << in.rdbuf();
  text = buf.str();
  return true;
}

int checkReadmes(const fs::path &root, const std::vector<fs::path> &readmes) {
  const Sources src = readSources(root);
  int failed = 0;
  for (const fs::path &readme : readmes) {
    std::string text;
    if (!readFile(readme, text)) {
      std::fprintf(stderr, "%s: cannot be read\n", readme.c_str());
      return 2;
    }
    for (const Missing &m : check(text, readme.parent_path(), root, src)) {
      std::printf("%s:%d: `%s`: %s\n", readme.c_str(), m.line, m.name.c_str(), m.what.c_str());
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}

// The wrong names the scratch copies get, one of each kind. (The plain
// name in two pieces: whole, this source would name it.)
const std::vector<std::string> kWrongNames = {"no_such_folder/no_such_file.cpp", "NoSuchSuite.NoSuchTest",
                                              "drvx_no_such_"
                                              "tests_at_all"};

int scratchTest(const fs::path &root, const fs::path &scratch, const std::vector<fs::path> &readmes) {
  const Sources src = readSources(root);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  int bad = 0;
  for (size_t k = 0; k < readmes.size(); ++k) {
    std::string text;
    if (!readFile(readmes[k], text)) {
      std::fprintf(stderr, "%s: cannot be read\n", readmes[k].c_str());
      return 2;
    }
    if (!check(text, readmes[k].parent_path(), root, src).empty()) {
      std::printf("%s: fails as it stands (run the plain check)\n", readmes[k].c_str());
      ++bad;
      continue;
    }
    text += "\n";
    for (const std::string &w : kWrongNames) text += "A name that is not there: `" + w + "`.\n";
    const fs::path copy = scratch / (std::to_string(k) + "-" + readmes[k].filename().string());
    std::ofstream(copy, std::ios::binary) << text;
    std::set<std::string> reported;
    for (const Missing &m : check(text, readmes[k].parent_path(), root, src)) reported.insert(m.name);
    const std::set<std::string> wanted(kWrongNames.begin(), kWrongNames.end());
    if (reported != wanted) {
      std::printf("%s: the copy with wrong names reported %zu names, not the %zu wrong ones\n", copy.c_str(),
                  reported.size(), wanted.size());
      ++bad;
    }
  }
  fs::remove_all(scratch, ec);
  if (bad == 0) std::printf("each README passes, and each copy with wrong names fails on exactly those\n");
  return bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 5 && std::string(argv[1]) == "--scratch-test")
    return scratchTest(argv[2], argv[3], std::vector<fs::path>(argv + 4, argv + argc));
  if (argc >= 3 && std::string(argv[1]).rfind("--", 0) != 0)
    return checkReadmes(argv[1], std::vector<fs::path>(argv + 2, argv + argc));
  std::fprintf(stderr,
               "usage: check_readme_names <repository root> <readme>...\n"
               "       check_readme_names --scratch-test <repository root> <scratch folder> <readme>...\n");
  return 2;
}

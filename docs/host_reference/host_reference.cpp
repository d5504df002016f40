// Generates and checks the tables of the host reference (docs/host-interface.md)
// from the engine's own tables: the named-command table, the user-interface
// id tables, the start keys, the element type table with the keys each kind's parser takes,
// and the pen keys.
//
//   host_reference write host-interface.md   rewrites the generated tables
//   host_reference check host-interface.md   exits 1, naming each difference
//
// A table stands between "<!-- table: NAME -->" and "<!-- end: NAME -->". Its
// first cells come from the code; the cells after them are the reference's
// own words, kept by the row's first cell when the tables are rewritten. A
// row the code no longer has is dropped; an entry the code has and the
// document does not gets a row with "TODO" in its own cells, which the check
// refuses, as it refuses any other difference.
#include <wx/init.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "elements/entityScannerBitmap.h"
#include "elements/entitySliceGroup.h"
#include "elements/entitySplitGroup.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/engine_init_data.h"
#include "model/projectData.h"
#include "shell/interface/keyCatalogue.h"
#include "shell/interface/namedCommands.h"
#include "shell/interface/uiCommandTables.h"

namespace {

const char *const TODO = "TODO";

struct table {
    std::string name;
    std::vector<std::string> header;  // the column titles
    size_t generated = 1;             // leading cells that come from the code
    std::vector<std::vector<std::string>> rows;
};

std::vector<std::string> splitRow(const std::string &line) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += "\\|";
            ++i;
        } else if (line[i] == '|') {
            const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            cells.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

std::string joinRow(const std::vector<std::string> &cells) {
    std::string line = "|";
    for (const std::string &c : cells) line += " " + c + " |";
    return line;
}

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

std::string words(const std::vector<std::string> &list) {
    std::string out;
    for (const std::string &w : list) out += (out.empty() ? "" : ", ") + quoted(w);
    return out.empty() ? "-" : out;
}

// The elements the key probes modify and read: a primary element without
// a plug-in (every plug-in kind reads it as an empty record) and one of each
// engine kind, in a project of their own that is never saved.
struct probeElements {
    int plain = 0, bitmap = 0, slice = 0, split = 0;
    int forKind(const std::string &kind) const {
        if (kind == "ScannerBitmap") return bitmap;
        if (kind == "SliceGroup") return slice;
        if (kind == "SplitGroup") return split;
        return plain;
    }
};

probeElements makeProbeElements(engineInitData *init) {
    probeElements made;
    projectData *project = allocProjectData();
    if (!project || initProjectData(init, project) != 1) return made;
    resetProjectData(project, false, init);
    projectDataPtr = project;
    auto add = [&](entityBase *e) {
        project->rootGroup->addChild(e, nullptr, false, false);
        return static_cast<int>(e->uid);
    };
    made.plain = add(new entityPrimary(init, project, project->rootGroup));
    made.bitmap = add(new entityScannerBitmap(init, project, project->rootGroup));
    made.slice = add(new entitySliceGroup(init, project, project->rootGroup));
    made.split = add(new entitySplitGroup(init, project, project->rootGroup, false));
    return made;
}

// The code's side of every table: its name, its columns and the generated
// cells of each row.
std::vector<table> codeTables(const probeElements &elements) {
    std::vector<table> tables;
    buildCommandTable();

    table start{"start-keys", {"Key", "Value", "What it sets"}, 2, {}};
    const char *kind = nullptr;
    for (size_t i = 0; const char *key = startKeyAt(i, &kind); ++i) start.rows.push_back({quoted(key), kind});
    tables.push_back(start);

    table named{"named-commands", {"No.", "Name", "Value", "Busy", "Engine", "What it does; its codes"}, 2, {}};
    size_t count = 0;
    const commandNameRow *names = commandNameTable(&count);
    for (size_t i = 0; i < count; ++i) named.rows.push_back({std::to_string(names[i].number), quoted(names[i].name)});
    tables.push_back(named);

    table ui{"ui-ids", {"Id", "Runs", "Waits", "Can open a window", "What it does"}, 2, {}};
    for (int i = 0; i < uiCommandMapSize; ++i)
        ui.rows.push_back({std::to_string(uiCommandMap[i].externalId), "menu " + std::to_string(uiCommandMap[i].commandId)});
    for (const uiCommandPair *p = canvasToolCommandTable; p->externalId; ++p)
        ui.rows.push_back({std::to_string(p->externalId), "canvas " + std::to_string(p->commandId)});
    for (const pluginToolCommand *p = pluginToolCommandTable; p->externalId; ++p)
        ui.rows.push_back({std::to_string(p->externalId), "tool of " + quoted(p->libraryName)});
    tables.push_back(ui);

    table kinds{"element-kinds", {"Kind", "Create", "Modify", "Get", "Made where; what it is"}, 4, {}};
    const std::vector<elementKindInfo> list = elementKinds();
    for (const elementKindInfo &k : list)
        kinds.rows.push_back({quoted(k.name), k.create ? "yes" : "no", k.modify ? "yes" : "no", k.get ? "yes" : "no"});
    tables.push_back(kinds);

    for (const elementKindInfo &k : list) {
        const int uid = elements.forKind(k.name);
        const std::vector<std::string> keys = kindKeys(k.name, uid);
        if (keys.empty()) continue;  // a kind without keys (the empty element)
        table t{std::string("keys-") + k.name, {"Key", "Choice words", "Value, unit, range"}, 2, {}};
        for (const std::string &key : keys)
            t.rows.push_back({quoted(key), words(kindKeyWords(k.name, key.c_str(), uid))});
        tables.push_back(t);
    }

    table pens{"pen-keys", {"Key", "Value, unit, range"}, 1, {}};
    for (const std::string &key : penKeys()) pens.rows.push_back({quoted(key)});
    tables.push_back(pens);
    return tables;
}

// The document's rows of one table, by first cell.
std::map<std::string, std::vector<std::string>> documentRows(const std::vector<std::string> &lines, size_t from,
                                                            size_t to) {
    std::map<std::string, std::vector<std::string>> rows;
    for (size_t i = from; i < to; ++i) {
        if (lines[i].size() < 2 || lines[i][0] != '|' || lines[i].compare(0, 4, "|---") == 0) continue;
        std::vector<std::string> cells = splitRow(lines[i]);
        if (!cells.empty()) rows[cells[0]] = cells;
    }
    return rows;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
        std::fprintf(stderr, "usage: host_reference write|check host-interface.md\n");
        return 2;
    }
    wxInitializer wx;  // the engine's texts are wxStrings
    // A started engine's record without debugging: the probes then warn
    // about the probe key and value silently, as a host's engine would.
    engineInitData record;
    engineInitPtr = &record;
    // Nothing after main may reach the record through the engine's pointers.
    struct forgetRecord {
        ~forgetRecord() { engineInitPtr = nullptr, projectDataPtr = nullptr; }
    } forget;
    const bool write = !std::strcmp(argv[1], "write");
    std::ifstream in(argv[2]);
    if (!in) {
        std::fprintf(stderr, "host_reference: cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::vector<std::string> problems;
    std::vector<std::string> out;
    std::map<std::string, bool> seen;
    const std::vector<table> tables = codeTables(makeProbeElements(&record));
    for (size_t i = 0; i < lines.size(); ++i) {
        out.push_back(lines[i]);
        const std::string open = "<!-- table: ";
        if (lines[i].compare(0, open.size(), open) != 0) continue;
        const std::string name = lines[i].substr(open.size(), lines[i].find(" -->") - open.size());
        size_t end = i + 1;
        while (end < lines.size() && lines[end] != "<!-- end: " + name + " -->") ++end;
        if (end == lines.size()) {
            problems.push_back("table " + name + " has no end marker");
            break;
        }
        const table *code = nullptr;
        for (const table &t : tables)
            if (t.name == name) code = &t;
        if (!code) {
            problems.push_back("table " + name + ": the code has no such table (a kind gone, or keys no longer listed)");
            for (size_t j = i + 1; j <= end; ++j) out.push_back(lines[j]);
            i = end;
            continue;
        }
        seen[name] = true;
        const auto rows = documentRows(lines, i + 1, end);
        out.push_back(joinRow(code->header));
        std::string rule = "|";
        for (size_t c = 0; c < code->header.size(); ++c) rule += "---|";
        out.push_back(rule);
        std::map<std::string, bool> used;
        for (const std::vector<std::string> &generated : code->rows) {
            std::vector<std::string> row = generated;
            const auto found = rows.find(generated[0]);
            if (found == rows.end()) problems.push_back(name + ": " + generated[0] + " has no entry");
            for (size_t c = code->generated; c < code->header.size(); ++c) {
                std::string cell = found != rows.end() && c < found->second.size() ? found->second[c] : TODO;
                if (cell.empty() || cell == TODO) {
                    if (found != rows.end()) problems.push_back(name + ": " + generated[0] + " is not described");
                    cell = TODO;
                }
                row.push_back(cell);
            }
            if (found != rows.end()) {
                used[generated[0]] = true;
                for (size_t c = 1; c < code->generated; ++c)
                    if (c >= found->second.size() || found->second[c] != generated[c])
                        problems.push_back(name + ": " + generated[0] + " says " +
                                           (c < found->second.size() ? found->second[c] : "nothing") +
                                           ", the code " + generated[c]);
            }
            out.push_back(joinRow(row));
        }
        for (const auto &r : rows)
            if (!used.count(r.first) && r.first != code->header[0])
                problems.push_back(name + ": " + r.first + " names an entry the code no longer has");
        out.push_back(lines[end]);
        i = end;
    }
    for (const table &t : tables) {
        if (seen.count(t.name)) continue;
        problems.push_back("table " + t.name + " is missing from the document");
        // Written at the end, to be moved to its place and described.
        out.push_back("");
        out.push_back("<!-- table: " + t.name + " -->");
        out.push_back(joinRow(t.header));
        std::string rule = "|";
        for (size_t c = 0; c < t.header.size(); ++c) rule += "---|";
        out.push_back(rule);
        for (std::vector<std::string> row : t.rows) {
            row.resize(t.header.size(), TODO);
            out.push_back(joinRow(row));
        }
        out.push_back("<!-- end: " + t.name + " -->");
    }

    for (const std::string &p : problems) std::fprintf(stderr, "%s\n", p.c_str());
    if (write) {
        std::ofstream file(argv[2], std::ios::trunc);
        for (const std::string &line : out) file << line << "\n";
        std::fprintf(stderr, "host_reference: %s written, %zu open points\n", argv[2], problems.size());
        return 0;
    }
    if (!problems.empty()) {
        std::fprintf(stderr, "host_reference: %s differs from the code in %zu points (see above)\n", argv[2],
                     problems.size());
        return 1;
    }
    return 0;
}

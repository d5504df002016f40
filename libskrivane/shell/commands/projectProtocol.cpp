/*
 * Builds a semicolon-separated table from a project and writes it to a file the user picks. The
 * text opens with rows for the project as a whole and for its heads, then gives each pen of head 0
 * a block: a title row with its name, followed by one row per entry of the penLines table. The
 * number of head columns is worked out once at the start and shapes the rows that follow. Building
 * is kept apart from saving: buildProjectProtocol only returns a string, while saveProjectProtocol
 * deals with the dialog, the file and the error box.
 */
#include "shell/commands/projectProtocol.h"

#include <wx/filename.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "model/debug_log.h"
#include "model/error_text.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_path.h"
#include "shell/commands/cNumericLocale.h"
#include "shell/commands/projectCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"

namespace {

// Declared apart from its body because GCC does not accept the format attribute on a function
// definition; it lets the compiler check literal formats against their arguments.
void append(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string &out, const char *format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so the count is capped at what
    // the buffer holds: a 600-character result adds its first 511. A negative result, an encoding
    // error, adds nothing.
    if (n > 0) out.append(buffer, std::min(size_t(n), sizeof buffer - 1));
}

double mm(int32_t micrometres) { return micrometres / 1000.0; }

// ToAscii puts an underscore in place of each character outside ASCII, so names and paths may come
// out altered. Use the result for display, not for opening files.
std::string ascii(const wxString &text) {
    const wxScopedCharBuffer bytes = text.ToAscii();
    return std::string(bytes.data(), bytes.length());
}

// One value cell of a pen line.
typedef void (*penCell)(std::string &out, const penData &pen);

// The label is itself handed to append as the format, so a percent sign in it must be doubled:
// "[%%]" comes out as "[%]".
struct penLine {
    const char *label;
    penCell cell;
};

// The order here is the row order of each pen block. Cells scale the stored integers to the unit
// in the label: a power of 45500 prints as 45.500, a spot size of 250 as 0.0250.
const penLine penLines[] = {
    {"\"Power [%%]\";", [](std::string &o, const penData &p) { append(o, "%.3f;", p.power / 1000.0); }},
    {"\"Frequency [Hz]\";", [](std::string &o, const penData &p) { append(o, "%d;", p.frequency); }},
    {"\"Stand-by frequency [Hz]\";", [](std::string &o, const penData &p) { append(o, "%d;", p.standbyFrequency); }},
    {"\"Jump speed [mm/sec]\";", [](std::string &o, const penData &p) { append(o, "%.3f;", p.jumpSpeed / 1000.0); }},
    {"\"Mark speed [mm/sec]\";", [](std::string &o, const penData &p) { append(o, "%.3f;", p.markSpeed / 1000.0); }},
    {"\"Laser off delay [usec]\";", [](std::string &o, const penData &p) { append(o, "%d;", p.laserOffDelay); }},
    {"\"Laser on delay [usec]\";", [](std::string &o, const penData &p) { append(o, "%d;", p.laserOnDelay); }},
    {"\"Jump delay [usec]\";", [](std::string &o, const penData &p) { append(o, "%d;", p.jumpDelay); }},
    {"\"Mark delay [usec]\";", [](std::string &o, const penData &p) { append(o, "%d;", p.markDelay); }},
    {"\"In-polygon delay [usec]\";", [](std::string &o, const penData &p) { append(o, "%d;", p.polygonDelay); }},
    {"\"Spot size [mm]\";", [](std::string &o, const penData &p) { append(o, "%.4f;", p.spotSize / 10000.0); }},
    {"\"Pulse-length [usec]\";",
     [](std::string &o, const penData &p) { append(o, "%.3f;", static_cast<uint32_t>(p.pulseLengthNs) / 1000.0); }},
    {"\"Stand-by pulse-length [usec]\";",
     [](std::string &o, const penData &p) { append(o, "%.3f;", p.standbyPulseLength / 1000.0); }},
    {"\"FPK [nsec]\";", [](std::string &o, const penData &p) { append(o, "%d;", p.firstPulseKiller); }},
};

// Null when the head has no pen list or its list ends before index; callers have to test the
// result.
const penData *penOf(const projectData *project, int head, size_t index) {
    const penList *list = project->penLists[head];
    return list && index < list->size() ? (*list)[index] : nullptr;
}

}  // namespace

// With heads 0, 1 and 3 open and head 2 closed the result is 2: head 3 gets no column.
int protocolHeadColumns(const projectData *project) {
    int columns = 0;
    while (columns < SKRV_HEAD_COUNT && project->cardState[columns] != 0) ++columns;
    return columns;
}

std::string buildProjectProtocol(const projectData *project, const std::string &projectFileName) {
    // Has to stand before the first append, since printf takes its decimal separator from the C
    // locale in force.
    cNumericLocale dots;
    std::string out;
    const int heads = protocolHeadColumns(project);
    const projectSettings &s = project->settings;
    auto endLine = [&out]() { out += '\r'; };
    auto emptyCells = [&]() {
        for (int h = 0; h < heads; ++h) out += ';';
        endLine();
    };
    auto headCells = [&]() {
        for (int h = 0; h < heads; ++h) append(out, "\"Head %d\";", h + 1);
        endLine();
    };

    // With two heads this row reads "name";;; because the empty cells keep it as wide as the rows
    // with head values.
    append(out, "\"%s\";", projectFileName.c_str());
    emptyCells();
    // Z has no precision of its own, as the protocol has always shown it.
    append(out, "\"Edit area position [mm]: %.3f %.3f %3f\";", mm(s.editingAreaLeft), mm(s.editingAreaTop),
           mm(s.editingAreaZ));
    emptyCells();
    append(out, "\"Edit area size [mm]: %.3f %.3f %.3f\";", mm(s.editingAreaSizeX), mm(s.editingAreaSizeY),
           mm(s.editingAreaSizeZ));
    emptyCells();
    out += "\"Controllers\";";
    headCells();
    out += "\"Working area position [mm]\";";
    for (int h = 0; h < heads; ++h)
        append(out, "\"%.3f %.3f %.3f\";", mm(s.fieldOffsetX[h]), mm(s.fieldOffsetY[h]), mm(s.fieldOffsetZ[h]));
    endLine();
    out += "\"Working area size [mm]\";";
    for (int h = 0; h < heads; ++h)
        append(out, "\"%.3f %.3f %.3f\";", mm(s.fieldSizeX[h]), mm(s.fieldSizeY[h]), mm(s.fieldSizeZ[h]));
    endLine();

    // Head 0 sets the number of pen blocks and their names; without a list there, the text ends
    // after the working areas.
    const size_t pens = project->penLists[0] ? project->penLists[0]->size() : 0;
    for (size_t p = 0; p < pens; ++p) {
        append(out, "\"%s\";", ascii(getPenName(*(*project->penLists[0])[p])).c_str());
        headCells();
        for (const penLine &line : penLines) {
            append(out, line.label);
            // A head whose list is shorter has no cell for this pen.
            for (int h = 0; h < heads; ++h)
                if (const penData *pen = penOf(project, h, p)) line.cell(out, *pen);
            endLine();
        }
    }
    return out;
}

int DrawCanvasSwitcher::saveProjectProtocol() {
    wxString path;
    if (!chooseFile(this, 6, translate("Save project protocol"), protocolFolder, protocolFileName,
                    "CSV|*.csv;*.CSV|All files|*", path))
        return wxID_CANCEL;
    writeLog(1, "Saving protocol %s", ascii(path).substr(0, 249).c_str());
    // Folder and name are stored before the file is opened, so the next dialog starts from this
    // choice even if writing fails.
    ruvo_path_split(path, protocolFolder, protocolFileName);
    FILE *file = std::fopen(path.fn_str(), "wt");
    if (!file) {
        showErrorBox(RUVO_ERROR_WRITE_FILE, nullptr, nullptr, this, path);
        return wxID_OK;
    }
    const std::string text = buildProjectProtocol(project, ascii(getProjectFileName()));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may reach the disk only in fclose, so its result counts as well. It is tested
    // first so that the file is closed even after a short write.
    if (std::fclose(file) != 0 || !written) showErrorBox(RUVO_ERROR_WRITE_FILE, nullptr, nullptr, this, path);
    return wxID_OK;
}

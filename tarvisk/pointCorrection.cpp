#include "pointCorrection.h"

#include <cstdio>
#include <cstring>

#include "ruvo_error.h"
#include "ruvo_util.h"

namespace tarvisk {

double galvoX(double x, double posX, double sizeMm) { return (x - posX - sizeMm / 2.0) / sizeMm * 65535.0; }

// posY is the area's top edge: y is measured down from it, the way x is
// measured right from the left edge.
double galvoY(double y, double posY, double sizeMm) { return (y - posY + sizeMm / 2.0) / sizeMm * 65535.0; }

unsigned influenceMode(int choice) {
    if (choice == 0) return 1;
    if (choice == 1) return 2;
    return 3;
}

pointDialogMemory &singlePointMemory() {
    static pointDialogMemory memory;
    return memory;
}

pointDialogMemory &multiPointMemory() {
    static pointDialogMemory memory;
    return memory;
}

bool parseMeasurementLine(const char *line, double out[4]) {
    const char *p = line;
    for (int i = 0; i < 4; ++i) {
        while (*p && !(std::strchr("0123456789-.", *p))) ++p;
        if (!*p) return false;
        out[i] = ruvo_util_atof_dot(p);
        if (i == 3) return true;
        const char *separator = std::strpbrk(p, ",;\t");
        if (!separator) return false;
        p = separator + 1;
    }
    return true;
}

int readMeasurementTable(const wxString &path, std::vector<drvx_point> &pairs) {
    FILE *file = ruvo_util_open_regular_file(path.utf8_str());
    if (!file) return RUVO_ERROR_OPEN_FILE;
    // A longer line arrives in pieces of 999 characters, each taken as a line.
    char line[1000];
    size_t found = 0;
    while (found < MEASUREMENT_PAIRS_MAX && std::fgets(line, sizeof line, file)) {
        double v[4];
        if (!parseMeasurementLine(line, v)) continue;
        pairs.push_back({v[0], v[1], 0.0, 0});
        pairs.push_back({v[2], v[3], 0.0, 0});
        ++found;
    }
    std::fclose(file);
    return found ? int(RUVO_OK) : int(RUVO_ERROR_UNKNOWN_FORMAT);
}

}  // namespace tarvisk

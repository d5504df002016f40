// The RS-274X command loop. Every reader saves its position and restores
// it when it fails; running into the end of the text inside a command is
// told apart (21) from a command that is wrong (25).
#include "import/gerber/gerberParser.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "import/importHelpers.h"
#include "ruvo_error.h"

namespace {
// Turns Gerber text into levels of primitives, plus a table of apertures, a list of macros and the
// image settings. The loop in parse() picks a reader by the first character of a command:
// coordinates and D01 to D03 only store state in the current level, and the "*" behind them makes
// endOfCommand() turn that state into a draw, a move or a flash. Text between delimiters runs
// through parameterBlock() and parameter(), which define apertures and macros and open new levels.
// A reader that fails records the first error code through fail() and returns false up to parse(),
// which fills stopPlace. Outlines of the standard apertures are built later, on the first call of
// shapeOf().
constexpr double DEG = 180.0 / M_PI;

// 10^n, exact up to 10^22 and looked up there (std::pow gives the same
// values, at a cost that showed in files of millions of coordinates).
double powerOfTen(int n) {
    // The 23 entries are 10^0 to 10^22, so the bound tested in the return line has to change
    // together with the table.
    static const double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return n >= 0 && n <= 22 ? exact[n] : std::pow(10.0, n);
}
}  // namespace

// parse() restarts the position, the flags and the error code, but keeps the apertures, macros,
// levels, units and number format it finds. A parser that has read one text therefore needs this
// call before it reads another.
void gerberParser::reset() {
    text = nullptr;
    size = position = 0;
    line = 1;
    current = nullptr;
    trailingZeros = false;
    // Without an FS block the format is 6.6: the digits 1500000 read as 1.5.
    xInteger = xDecimal = yInteger = yDecimal = 6;
    units = 0;
    incremental = false;
    imageParams = gerberImage();
    // Primitives in the levels point at these apertures without owning them, so the levels have to
    // go in the same reset.
    for (auto &a : apertures) a.reset();
    for (auto &t : apertureTexts) t.clear();
    macros.clear();
    levelParameter = false;
    levelList.clear();
    pending = finished = noEndCode = false;
    code = RUVO_OK;
    lastError.clear();
    stopPlace = stop();
    skippedNotes.clear();
}

// Keeps the first code and ignores later ones, so a caller may call fail() again on the way up
// without hiding the cause. The constant false lets a reader return the call directly.
bool gerberParser::fail(int c) {
    if (code == RUVO_OK) code = c;
    return false;
}

// Prints and remembers a message but leaves the error code alone; a caller that wants to stop also
// calls fail(). The line printed is where reading stands now, which can be below the start of the
// command. Text beyond 399 characters is cut.
void gerberParser::error(const char *format, ...) {
    char words[400];
    va_list args;
    va_start(args, format);
    vsnprintf(words, sizeof words, format, args);
    va_end(args);
    printf("Line %d - Error: %s\n", int(line), words);
    lastError = words;
}

// Records something left out of the drawing while parsing goes on. The notes stop at 20 entries;
// further ones are still printed.
void gerberParser::skippedForUser(const char *what) {
    printf("Line %d - Warning: %s\n", int(line), what);
    char words[400];
    snprintf(words, sizeof words, "line %u: %s", unsigned(line), what);
    if (skippedNotes.size() < 20) skippedNotes.push_back(words);
}

// Newlines are counted here, so code that steps over text in another way has to count them itself
// if the line number is to stay right.
void gerberParser::skipSpaces() {
    while (position < size) {
        const char c = text[position];
        if (c == '\n')
            ++line;
        else if (c != ' ' && c != '\t' && c != '\r')
            break;
        ++position;
    }
}

// Reads an optional sign and digits. No digits at all gives 0 and success; a number that touches
// the end of the text is a failure, since something has to follow it.
bool gerberParser::readInteger(int64_t *value) {
    skipSpaces();
    const uint32_t start = position;
    if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
    bool negative = false;
    if (text[position] == '-' || text[position] == '+') negative = text[position++] == '-';
    int64_t v = 0;
    while (position < size && text[position] >= '0' && text[position] <= '9') {
        // Once v reaches 1000000000 further digits are consumed but not added, which keeps v below
        // 10^10: 12345678901234 gives 1234567890.
        if (v < 1000000000) v = v * 10 + (text[position] - '0');
        ++position;
    }
    if (atEnd()) {
        // mCode() depends on this step back: it looks at the same digits again when the text ends
        // behind them.
        position = start;
        return fail(RUVO_ERROR_READ_FILE);
    }
    *value = negative ? -v : v;
    return true;
}

// Collects the characters first and converts them afterwards. A sign counts only as the first
// character, so "1-2" stops in front of the minus.
bool gerberParser::readDecimal(double *value) {
    skipSpaces();
    const uint32_t start = position;
    std::string digits;
    while (position < size && ((text[position] >= '0' && text[position] <= '9') || text[position] == '.' ||
                               ((text[position] == '-' || text[position] == '+') && position == start))) {
        digits += text[position];
        ++position;
        // Bounds the string that a long run of digits could build up.
        if (digits.size() > 400) {
            position = start;
            return fail(RUVO_ERROR_INVALID_INPUT);
        }
    }
    if (atEnd()) {
        position = start;
        return fail(RUVO_ERROR_READ_FILE);
    }
    if (digits.empty()) {
        position = start;
        return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    }
    bool finite = true;
    const char *end;
    // When nothing converts, as with a lone ".", end stays at the start of the digits and the
    // value becomes 0.
    const double v = parseNumberDot(digits.c_str(), &end, &finite);
    // The limit applies to the number as written, before a caller converts it to millimetres.
    if (!finite || std::fabs(v) > GERBER_MAX_COORDINATE) {
        position = start;
        return fail(RUVO_ERROR_INVALID_INPUT);
    }
    *value = end == digits.c_str() ? 0.0 : v;
    return true;
}

// Reads a number without a decimal point by the digit counts of the format, and hands one with a
// point to readDecimal(), where the format plays no part.
bool gerberParser::readCoordinate(int integerDigits, int decimalDigits, double *value) {
    skipSpaces();
    const uint32_t start = position;
    if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
    // Words such as NaN or Inf where a number belongs.
    if (size - position >= 3) {
        char w[4] = {0};
        for (int i = 0; i < 3; ++i) w[i] = char(tolower(static_cast<unsigned char>(text[position + i])));
        // The position has not moved yet, so nothing has to be restored here.
        if (!strcmp(w, "nan") || !strcmp(w, "inf")) return fail(RUVO_ERROR_INVALID_INPUT);
    }
    bool negative = false;
    if (text[position] == '-' || text[position] == '+') negative = text[position++] == '-';
    uint64_t v = 0;
    int k = 0;
    while (position < size && text[position] >= '0' && text[position] <= '9') {
        // 18 digits stay below 10^18 and fit in 64 bits with room to spare; leading zeros count
        // towards the limit too.
        if (++k > 18) {
            position = start;
            return fail(RUVO_ERROR_INVALID_INPUT);
        }
        v = v * 10 + uint64_t(text[position] - '0');
        ++position;
    }
    if (position < size && text[position] == '.') {
        // Goes back to the sign, because readDecimal() reads it itself.
        position = start;
        return readDecimal(value);
    }
    if (atEnd()) {
        position = start;
        return fail(RUVO_ERROR_READ_FILE);
    }
    // A letter without digits counts as 0 and the command goes on; a sign that was read stays
    // consumed.
    if (k == 0) {
        printf("Line %d - Warning: Ignoring ill-formed coordinate\n", int(line));
        *value = 0;
        return true;
    }
    double d = double(v);
    const int shift = integerDigits + decimalDigits - k;
    // With trailing zeros left out, the missing ones are put back first. In format 2.4 the digits
    // 015 are three of six, so 15 * 10^3 / 10^4 = 1.5. With leading zeros left out, 15 is simply
    // 15 / 10^4 = 0.0015.
    if (trailingZeros && shift > 0) d *= powerOfTen(shift);
    d /= powerOfTen(decimalDigits);
    *value = negative ? -d : d;
    return true;
}

// Reads up to a "*" or "," and leaves that character for the caller to check. Blanks and line
// breaks inside the name are dropped, so a name split over two lines equals the same name in one
// piece. An empty name is accepted.
bool gerberParser::readName(std::string *name) {
    name->clear();
    while (position < size && text[position] != '*' && text[position] != ',') {
        const char c = text[position++];
        if (c == '\n') ++line;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '\0') {
            error("Null in name not allowed");
            return fail(RUVO_ERROR_UNKNOWN_FORMAT);
        }
        if (name->size() >= GERBER_MAX_NAME) return fail(RUVO_ERROR_UNKNOWN_FORMAT);
        *name += c;
    }
    return atEnd() ? fail(RUVO_ERROR_READ_FILE) : true;
}

// Tells a text that ends here from one that goes on with another character, since parse() reports
// the two differently.
bool gerberParser::expect(char c) {
    skipSpaces();
    if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
    if (text[position] != c) return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    ++position;
    return true;
}

// Skips to c (and past it when consume); lines are not counted here.
bool gerberParser::skipTo(char c, bool consume) {
    while (position < size && text[position] != c) ++position;
    if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
    if (consume) ++position;
    return true;
}

// The first level comes into being when a command first needs one. The list holds pointers, so
// current stays valid while the list grows.
gerberLevel *gerberParser::level() {
    if (!current) {
        levelList.push_back(std::make_unique<gerberLevel>());
        current = levelList.back().get();
        current->units = units;
    }
    return current;
}

// Closes the current level and goes on in a new one that inherits its drawing state. Callers skip
// it while levelParameter is set, so that level parameters standing in a row describe one level.
bool gerberParser::newLevel() {
    if (!current) {
        level();
        return true;
    }
    if (levelList.size() >= GERBER_MAX_LEVELS) return fail(RUVO_ERROR_OUT_OF_RANGE);
    auto l = std::make_unique<gerberLevel>();
    gerberLevel &old = *current;
    l->name = old.name;
    // Copied before the old level is set to 1 below, so a draw mode in force carries on into the
    // new level.
    l->dState = old.dState;
    l->aperture = old.aperture;
    l->multiQuadrant = old.multiQuadrant;
    l->interpolation = old.interpolation;
    // Taken before the old path is closed, because endOfPath() moves the old level's position on
    // to its registers.
    l->currentX = l->pathStartX = old.currentX;
    l->currentY = l->pathStartY = old.currentY;
    l->regX = old.regX;
    l->regY = old.regY;
    l->polarity = old.polarity;
    l->repeatX = old.repeatX;
    l->repeatY = old.repeatY;
    l->stepX = old.stepX;
    l->stepY = old.stepY;
    l->units = units;
    // The old level's path ends here; the next draw starts a new one.
    old.dState = 1;
    // With dState 1 this ends an open path and neither draws nor flashes.
    endOfCommand(old);
    // Counted after the path has been closed, since closing can add primitives of its own.
    closedPrimitives += old.primitives.size();
    levelList.push_back(std::move(l));
    current = levelList.back().get();
    return true;
}

void gerberParser::append(gerberLevel &l, int32_t kind, double x, double y) {
    gerberPrimitive p;
    p.kind = kind;
    p.x = x;
    p.y = y;
    l.primitives.push_back(p);
}

// Ends the open path, if there is one, as a stroke or as a filled contour, and then makes the
// registers the current point. That second part is how a move takes effect, so it also runs when
// no path is open.
void gerberParser::endOfPath(gerberLevel &l) {
    if (l.pathOpen) {
        if (!l.region) {
            append(l, GERBER_STROKE_END, l.currentX, l.currentY);
        } else {
            // An exact comparison works because both points come from registers through the same
            // conversion: a contour that returns to the coordinates it started from compares
            // equal.
            if (l.currentX != l.pathStartX || l.currentY != l.pathStartY) {
                printf("Line %d - Warning: Deprecated feature: Open contours\n", int(line));
                append(l, GERBER_CLOSE);
            }
            append(l, GERBER_FILLED_END, l.currentX, l.currentY);
        }
        l.pathOpen = false;
    }
    // The next path starts here too, so both points are set together.
    l.currentX = l.pathStartX = toMM(l.regX, l.units);
    l.currentY = l.pathStartY = toMM(l.regY, l.units);
}

// Appends an arc from the current point to (ex, ey), stored as a centre and a signed sweep:
// negative is clockwise. The end point itself is not stored; drawStep() makes it the current point
// afterwards.
void gerberParser::arc(gerberLevel &l, double ex, double ey) {
    const double px = l.currentX, py = l.currentY;
    const double i = toMM(l.regI, l.units), j = toMM(l.regJ, l.units);
    const bool clockwise = l.interpolation == 4;
    // The angle in degrees from start to end around a given centre, brought into the direction of
    // travel.
    auto sweepOf = [&](double cx, double cy) {
        double s = (std::atan2(ey - cy, ex - cx) - std::atan2(py - cy, px - cx)) * DEG;
        if (clockwise) {
            while (s >= 0) s -= 360;
            // A single-quadrant arc spans at most 90 degrees, with 5 to spare for rounding. A
            // larger sweep is turned back to the wrong sign, which the search below takes as a
            // reason to refuse the centre: -270 becomes 90 for a clockwise arc.
            if (!l.multiQuadrant && s < -95) s += 360;
        } else {
            while (s <= 0) s += 360;
            if (!l.multiQuadrant && s > 95) s -= 360;
        }
        // A start and end that nearly coincide mean a full circle in this mode, so a sweep of
        // 0.001 becomes 360.001.
        if (l.multiQuadrant && std::fabs(s) < 0.002) s += clockwise ? -360 : 360;
        return s;
    };
    double cx = px + i, cy = py + j;
    if (!l.multiQuadrant) {
        const double cand[4][2] = {{px + i, py + j}, {px - i, py + j}, {px - i, py - j}, {px + i, py - j}};
        // Negative means none found yet. If no candidate qualifies, the centre stays at the
        // offsets as written.
        double best = -1;
        for (const auto &c : cand) {
            const double s = sweepOf(c[0], c[1]);
            if ((clockwise && s > 0) || (!clockwise && s < 0)) continue;
            // The difference of the squared distances from the centre to both ends: 0 for a centre
            // that lies equally far from them.
            const double d = std::fabs(((px - c[0]) * (px - c[0]) + (py - c[1]) * (py - c[1])) -
                                       ((ex - c[0]) * (ex - c[0]) + (ey - c[1]) * (ey - c[1])));
            if (best < 0 || d < best) {
                best = d;
                cx = c[0];
                cy = c[1];
            }
        }
    }
    gerberPrimitive p;
    p.kind = GERBER_ARC;
    p.x = cx;
    p.y = cy;
    p.sweep = sweepOf(cx, cy);
    l.primitives.push_back(p);
}

// Adds a step from the current point to the registers, opening a path first if none is open.
void gerberParser::drawStep(gerberLevel &l) {
    const double x = toMM(l.regX, l.units), y = toMM(l.regY, l.units);
    if (!l.pathOpen) {
        // Because the move comes first and the step follows even when both points agree, a draw
        // without movement still leaves a path of one point.
        append(l, GERBER_MOVE_TO, l.currentX, l.currentY);
    } else if (x == l.currentX && y == l.currentY && l.regI == 0 && l.regJ == 0) {
        return;
    }
    l.pathOpen = true;
    if (l.interpolation >= 4) {
        arc(l, x, y);
    } else {
        // Indexed by interpolation 0 to 3, as gCode() sets it for G01, G10, G11 and G12; 4 and 5
        // are the arcs handled above.
        static const double factor[4] = {1, 10, 0.1, 0.01};
        const double f = factor[l.interpolation];
        append(l, GERBER_LINE_TO, x * f, y * f);
    }
    l.currentX = x;
    l.currentY = y;
}

// Carries out what the command has gathered: dState 0 draws, 2 flashes, anything else moves. Draw
// mode stays in force for the following commands.
void gerberParser::endOfCommand(gerberLevel &l) {
    switch (l.dState) {
        case 0:
            drawStep(l);
            break;
        case 2:
            // Ends any path and brings the current point to the registers, which is where the
            // flash goes.
            endOfPath(l);
            append(l, GERBER_FLASH, l.currentX, l.currentY);
            // A flash happens once: a later "*" without a new D03 must not repeat it.
            l.dState = 1;
            break;
        default:
            endOfPath(l);
            break;
    }
    l.regI = l.regJ = 0;
}

// The form used for a "*" in the text. newLevel() and mCode() call endOfCommand() directly, as
// they set dState to 1 first and so cannot flash.
bool gerberParser::endOfCommandChecked(gerberLevel &l) {
    // A flash needs a shape: nothing describes one before an aperture is chosen.
    if (l.dState == 2 && !l.aperture) {
        error("Flash without aperture");
        return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    }
    endOfCommand(l);
    return true;
}

// Changes modes in the current level; apart from the comment code, the "*" that follows still goes
// through endOfCommand(). G and D codes may share a command, so this does not look for the "*".
bool gerberParser::gCode() {
    int64_t g;
    if (!readInteger(&g)) return false;
    if (g == 4) {
        pending = false;  // the comment's own "*" ends it
        return skipTo('*', true);
    }
    // A drawing command ends a run of level parameters: the next LP, LN or SR opens a new level.
    levelParameter = false;
    gerberLevel &l = *level();
    switch (g) {
        case 0:
            l.dState = 1;
            l.interpolation = 0;
            break;
        case 1:
            l.interpolation = 0;
            break;
        case 2:
            l.interpolation = 4;
            break;
        case 3:
            l.interpolation = 5;
            break;
        case 10:
            l.interpolation = 1;
            break;
        case 11:
            l.interpolation = 2;
            break;
        case 12:
            l.interpolation = 3;
            break;
        case 36:
            l.dState = 1;
            // Runs before region is set, because endOfPath() reads that flag: a path opened before
            // the region has to end as a stroke.
            endOfPath(l);
            append(l, GERBER_REGION_BEGIN);
            l.region = true;
            break;
        case 37:
            l.dState = 1;
            // Here the flag must still be set, so that the last contour is closed and filled.
            endOfPath(l);
            append(l, GERBER_REGION_END);
            l.region = false;
            break;
        case 54:
        case 55:
            printf("Line %d - Warning: Deprecated code: G%d\n", int(line), int(g));
            l.dState = 1;
            break;
        case 70:
        case 71:
            printf("Line %d - Warning: Deprecated code: G%d\n", int(line), int(g));
            // Both copies change: the parser's serves later definitions and levels, the level's
            // its own coordinates.
            units = l.units = g == 70 ? 0 : 1;
            break;
        case 74:
            l.multiQuadrant = false;
            break;
        case 75:
            l.multiQuadrant = true;
            break;
        case 90:
        case 91:
            printf("Line %d - Warning: Deprecated code: G%d\n", int(line), int(g));
            incremental = g == 91;
            break;
        default:
            error("Unknown G Code: %d", int(g));
            return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    }
    return true;
}

// Codes 1 to 3 set the operation; other codes up to 999 select an aperture, which must have been
// defined earlier in the text.
bool gerberParser::dCode() {
    int64_t d;
    if (!readInteger(&d)) return false;
    levelParameter = false;
    gerberLevel &l = *level();
    if (d >= 1 && d <= 3) {
        // D01, D02 and D03 become 0, 1 and 2, the cases of endOfCommand(). Nothing is drawn until
        // the "*".
        l.dState = int32_t(d - 1);
        return true;
    }
    if (d < 0 || d > 999) {
        error("Aperture code out of range: D%d", int(d));
        return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    }
    if (!apertures[size_t(d)]) {
        error("Aperture not defined: D%d", int(d));
        return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    }
    l.dState = 1;
    // A path is drawn with one aperture, so the open one ends before the selection enters the
    // list.
    endOfPath(l);
    gerberPrimitive p;
    p.kind = GERBER_SELECT_APERTURE;
    // A borrowed pointer: the aperture table stays the owner, and a defined aperture is not
    // replaced during a parse.
    p.aperture = apertures[size_t(d)].get();
    l.primitives.push_back(p);
    l.aperture = p.aperture;
    return true;
}

// Ends the parse for M02, M00 and M01. It does not wait for the "*", and text behind the code is
// not read.
bool gerberParser::mCode() {
    int64_t m;
    if (!readInteger(&m)) {
        // "M02" as the last bytes of the file ends it all the same.
        if (size - position >= 1 && size - position <= 3) {
            const std::string rest(text + position, size - position);
            if (rest == "02" || rest == "2" || rest == "00" || rest == "01" || rest == "0" || rest == "1") {
                // readInteger() has already recorded a read error; it has to be cleared, or it
                // would remain as the code of a parse that succeeds.
                code = RUVO_OK;
                m = strtol(rest.c_str(), nullptr, 10);
                position = size;
            } else {
                return false;
            }
        } else {
            return false;
        }
    }
    levelParameter = false;
    if (m == 0 || m == 1) {
        printf("Line %d - Warning: Deprecated code: M%02d\n", int(line), int(m));
        m = 2;
    }
    if (m != 2) {
        error("Unknown M Code: %d", int(m));
        return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    }
    if (current) {
        // Ends an open path without another draw, even when draw mode was in force.
        current->dState = 1;
        endOfCommand(*current);
    }
    finished = true;
    return true;
}

// Reads the modifiers of FS up to and including the "*". "LAX24Y24*" gives leading zeros left out,
// absolute coordinates and two integer and four decimal digits on both axes.
bool gerberParser::readCoordinateFormat() {
    for (;;) {
        skipSpaces();
        // position stays at or below size, so the unsigned difference cannot wrap; with two
        // characters left, the two-character steps below stay inside the text.
        if (size - position < 2) return fail(RUVO_ERROR_READ_FILE);
        const char c = text[position];
        if (c == '*') {
            ++position;
            return true;
        }
        switch (c) {
            case 'L':
                trailingZeros = false;
                ++position;
                break;
            case 'T':
                trailingZeros = true;
                ++position;
                break;
            case 'A':
            case 'I':
                incremental = c == 'I';
                ++position;
                break;
            case 'N':
            case 'G':
            case 'D':
            case 'M':
                // Passes over the letter and the one character behind it.
                position += 2;
                break;
            case 'X':
            case 'Y': {
                if (size - position < 3) return fail(RUVO_ERROR_READ_FILE);
                const char a = text[position + 1], b = text[position + 2];
                // Limits a format to 7.7, and with it the powers of ten readCoordinate() needs; a
                // format with no digits at all is refused.
                if (a < '0' || a > '7' || b < '0' || b > '7' || (a == '0' && b == '0')) {
                    error("Coordinate format out of range: %c%c", a, b);
                    return fail(RUVO_ERROR_INVALID_INPUT);
                }
                (c == 'X' ? xInteger : yInteger) = a - '0';
                (c == 'X' ? xDecimal : yDecimal) = b - '0';
                position += 3;
                break;
            }
            default:
                error("Unrecognised FS modifier: %c", c);
                return fail(RUVO_ERROR_UNKNOWN_FORMAT);
        }
    }
}

// Sets the repeats and steps of a level, opening a new one unless a level parameter came directly
// before.
bool gerberParser::stepAndRepeat() {
    if (!levelParameter && !newLevel()) return false;
    if (!current) level();
    levelParameter = true;
    // Modifiers left out keep these values, so "SR*" returns to a single copy.
    int64_t rx = 1, ry = 1;
    double sx = 0, sy = 0;
    for (;;) {
        skipSpaces();
        if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
        const char c = text[position];
        if (c == '*') {
            ++position;
            break;
        }
        ++position;
        bool ok;
        switch (c) {
            case 'X':
                ok = readInteger(&rx);
                break;
            case 'Y':
                ok = readInteger(&ry);
                break;
            case 'I':
                ok = readDecimal(&sx);
                break;
            case 'J':
                ok = readDecimal(&sy);
                break;
            default:
                error("Unrecognised Step-and-Repeat Modifier: %c", c);
                return fail(RUVO_ERROR_UNKNOWN_FORMAT);
        }
        if (!ok) return false;
    }
    if (rx < 1 || ry < 1) return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    if (uint64_t(rx) * uint64_t(ry) > GERBER_MAX_REPEATS) return fail(RUVO_ERROR_OUT_OF_RANGE);
    current->repeatX = int32_t(rx);
    current->repeatY = int32_t(ry);
    // The parser's units apply here, as the steps are lengths in the units in force at the SR
    // block.
    current->stepX = toMM(sx, units);
    current->stepY = toMM(sy, units);
    return true;
}

// Reads one AD definition. The aperture is built on the side and enters the table at the very end,
// so a definition that fails leaves the table as it was.
bool gerberParser::apertureDefinition() {
    if (!expect('D')) return false;
    int64_t d;
    if (!readInteger(&d)) return false;
    // Starts behind the D number, so the text compared below holds the shape alone.
    const uint32_t definitionStart = position;
    std::string name;
    skipSpaces();
    if (!readName(&name)) return false;
    auto a = std::make_unique<gerberAperture>();
    a->dNumber = int32_t(d);
    const double k = units == 0 ? 25.4 : 1.0;
    // A number that begins here (sign, digit or point).
    auto numberAhead = [&] {
        skipSpaces();
        if (atEnd()) return false;
        const char c = text[position];
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
    };
    auto optional = [&](double *v) -> int {  // 1 read, 0 absent, -1 failed
        skipSpaces();
        // The comma records the code and still returns -1; the false from fail() alone would read
        // as 0, an absent value.
        if (atEnd()) return fail(RUVO_ERROR_READ_FILE), -1;
        if (text[position] != 'X') return 0;
        ++position;
        // Some programs write an "X" with nothing behind it: no value.
        if (!numberAhead()) {
            if (atEnd()) return fail(RUVO_ERROR_READ_FILE), -1;
            printf("Line %d - Warning: Ignoring an X without a number in D%d\n", int(line), int(d));
            return 0;
        }
        return readDecimal(v) ? 1 : -1;
    };
    if (name == "C" || name == "R" || name == "O" || name == "P") {
        a->kind = name == "C"   ? GERBER_APERTURE_CIRCLE
                  : name == "R" ? GERBER_APERTURE_RECTANGLE
                  : name == "O" ? GERBER_APERTURE_OBROUND
                                : GERBER_APERTURE_POLYGON;
        // -1 stands for a size that was not given.
        double s1, s2 = -1, h1 = -1, h2 = -1;
        if (!expect(',') || !readDecimal(&s1)) return false;
        a->size1 = s1 * k;
        int r;
        if (a->kind == GERBER_APERTURE_RECTANGLE || a->kind == GERBER_APERTURE_OBROUND) {
            // A rectangle or obround given one size is a square or a circle
            // of that size, as the programs that write it mean it.
            if ((r = optional(&s2)) < 0) return false;
            if (r == 0) {
                printf("Line %d - Warning: D%d has one size: taken for both\n", int(line), int(d));
                s2 = s1;
            }
            a->size2 = s2 * k;
        } else if (a->kind == GERBER_APERTURE_POLYGON) {
            double n;
            if (!expect('X') || !readDecimal(&n)) return false;
            // Rounded before the check: 2.6 counts as 3 vertices and 12.4 as 12.
            const double rounded = std::round(n);
            if (rounded < 3 || rounded > 12) {
                error("Polygon vertex count out of range");
                return fail(RUVO_ERROR_UNKNOWN_FORMAT);
            }
            a->vertexCount = int32_t(rounded);
            double rot = 0;
            if ((r = optional(&rot)) < 0) return false;
            a->rotation = rot;
        }
        if ((r = optional(&h1)) < 0) return false;
        // The second hole size is looked for only when the first was read.
        if (r == 1 && (r = optional(&h2)) < 0) return false;
        // "C,0.5X0.2" in inches gives a diameter of 12.7 and a hole of 5.08, and holeSize2 stays
        // -1, which shapeOf() takes as a round hole.
        a->holeSize1 = h1 < 0 ? -1 : h1 * k;
        a->holeSize2 = h2 < 0 ? -1 : h2 * k;
        if (!expect('*')) return false;
    } else {
        gerberMacro *macro = nullptr;
        // apertureMacro() puts new macros at the front, so the first match is the latest
        // definition of that name.
        for (auto &m : macros)
            if (m->name == name) {
                macro = m.get();
                break;
            }
        if (!macro) {
            error("Macro not defined: %s", name.c_str());
            return fail(RUVO_ERROR_UNKNOWN_FORMAT);
        }
        std::vector<double> parameters;
        parameters.reserve(16);
        skipSpaces();
        if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
        if (text[position] == ',') {
            ++position;
            double v;
            if (!readDecimal(&v)) return false;
            parameters.push_back(v);
            for (;;) {
                skipSpaces();
                if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
                if (text[position] != 'X') break;
                ++position;
                if (!readDecimal(&v)) return false;
                parameters.push_back(v);
            }
        }
        if (!expect('*')) return false;
        a->kind = GERBER_APERTURE_MACRO;
        // Evaluated now, with this aperture's parameters, so a later macro of the same name does
        // not alter the aperture.
        const int r = macro->evaluate(parameters, &a->primitives);
        if (r != RUVO_OK) {
            error("Aperture macro cannot be evaluated: %s", name.c_str());
            return fail(r);
        }
        // Keeps shapeOf() from building a standard outline over the evaluated primitives.
        a->built = true;
        closedPrimitives += a->primitives.size();
    }
    // This has to stay ahead of the table accesses below, which use d as an index.
    if (d < 0 || d > 999) {
        error("Aperture code out of range: D%d", int(d));
        return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    }
    // The definition as written, without blanks: a second definition of
    // a D code that says the same again changes nothing.
    std::string definition;
    for (uint32_t i = definitionStart; i < position; ++i)
        if (!strchr(" \t\r\n", text[i])) definition += text[i];
    if (apertures[size_t(d)]) {
        // The comparison is on text, not on values: "C,0.1*" and "C,0.10*" differ and lead to the
        // error below.
        if (apertureTexts[size_t(d)] == definition) {
            printf("Line %d - Warning: D%d defined again the same way\n", int(line), int(d));
            return true;
        }
        error("Overloading of apertures not supported: D%d", int(d));
        return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    }
    apertures[size_t(d)] = std::move(a);
    apertureTexts[size_t(d)] = std::move(definition);
    return true;
}

// Takes the body from behind the name's "*" up to the block's delimiter, which stays in place for
// parameterBlock() to find.
bool gerberParser::apertureMacro(char delimiter) {
    skipSpaces();
    std::string name;
    if (!readName(&name) || !expect('*')) return false;
    skipSpaces();
    const uint32_t start = position;
    while (position < size && text[position] != delimiter) {
        // The body does not pass through skipSpaces(), so its line breaks are counted here.
        if (text[position] == '\n') ++line;
        ++position;
    }
    if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
    auto macro = std::make_unique<gerberMacro>(name);
    const int r = macro->parse(text + start, position - start, units == 0);
    if (r == RUVO_OK) {
        // In front, so that a redefined name is found before its older version; apertures already
        // made from the old one keep their shape.
        macros.insert(macros.begin(), std::move(macro));
    } else {
        // The macro is dropped and the file goes on: only an aperture that
        // names it fails.
        error("Invalid aperture macro");
    }
    return true;
}

// IR, MI, OF, SF and IO: where the whole drawing goes. A later block of
// the same kind replaces what an earlier one set; the offsets of OF and
// IO add up.
bool gerberParser::imageParameter(char a, char b) {
    const int ln = int(line);
    auto is = [&](const char *two) { return a == two[0] && b == two[1]; };
    if (!is("IO")) printf("Line %d - Warning: Deprecated command: %c%c\n", ln, a, b);
    if (is("IR")) {
        double degrees;
        if (!readDecimal(&degrees) || !expect('*')) return false;
        // Brings the angle into 0 to 360: 450 becomes 90, and -90 becomes 270.
        const double turn = std::fmod(degrees, 360.0);
        const double quarter = turn < 0 ? turn + 360.0 : turn;
        if (quarter != 0 && quarter != 90 && quarter != 180 && quarter != 270) {
            // Only quarter turns are made; the drawing stays as it is
            // otherwise, and the user is told so.
            error("ImageRotation not implemented: %g degrees", degrees);
            skippedForUser("the image rotation (IR) is no quarter turn and was not made");
            return true;
        }
        imageParams.rotation = int32_t(quarter);
        return true;
    }
    // An axis left out of SF gets scale 1, and one left out of OF or IO gets offset 0.
    double valueA = is("SF") ? 1.0 : 0.0, valueB = valueA;
    bool hasA = false, hasB = false;
    for (;;) {
        skipSpaces();
        if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
        const char c = text[position];
        if (c == '*') {
            ++position;
            break;
        }
        if (c != 'A' && c != 'B') {
            error("Unrecognised %c%c Modifier: %c", a, b, c);
            return fail(RUVO_ERROR_UNKNOWN_FORMAT);
        }
        ++position;
        double v;
        // Offsets are lengths written like coordinates; the others plain numbers.
        const bool length = is("OF") || is("IO");
        // Offsets use a fixed 5.5 format whatever FS says: with leading zeros left out, 150000 is
        // 1.5.
        if (!(length ? readCoordinate(5, 5, &v) : readDecimal(&v))) return false;
        (c == 'A' ? valueA : valueB) = v;
        (c == 'A' ? hasA : hasB) = true;
    }
    if (is("SF")) {
        // Both factors are checked before either is stored, including one that was left out and is
        // 1.
        for (double v : {valueA, valueB})
            if (!(v > 0) || v > GERBER_MAX_SCALE) {
                error("Scale factor out of range: %g", v);
                return fail(RUVO_ERROR_INVALID_INPUT);
            }
        imageParams.scaleA = valueA;
        imageParams.scaleB = valueB;
    } else if (is("MI")) {
        // Unlike the other kinds, an axis that is not named keeps the mirroring an earlier MI set.
        if (hasA) imageParams.mirrorA = valueA != 0;
        if (hasB) imageParams.mirrorB = valueB != 0;
    } else {
        const double x = toMM(valueA, units), y = toMM(valueB, units);
        // Checked after the conversion, since the limit for the drawing is in millimetres.
        if (std::fabs(x) > GERBER_MAX_COORDINATE || std::fabs(y) > GERBER_MAX_COORDINATE)
            return fail(RUVO_ERROR_INVALID_INPUT);
        (is("OF") ? imageParams.offsetX : imageParams.imageOffsetX) = x;
        (is("OF") ? imageParams.offsetY : imageParams.imageOffsetY) = y;
    }
    return true;
}

// Dispatches on the two letters, which parameterBlock() has already passed. A reader consumes its
// own "*" or stops in front of the delimiter; either way the block loop goes on from there.
bool gerberParser::parameter(char a, char b, char delimiter) {
    const int ln = int(line);
    auto is = [&](const char *two) { return a == two[0] && b == two[1]; };
    // Returns before levelParameter is cleared, so one of these between two level parameters does
    // not split their level.
    if (is("TA") || is("TD") || is("TF") || is("TO")) return skipTo('*', true);
    if (is("LN") || is("LP") || is("SR")) {
        if (is("SR")) return stepAndRepeat();
        if (is("LP")) {
            // The level is opened before the polarity is set, so primitives already drawn keep the
            // old one.
            if (!levelParameter && !newLevel()) return false;
            level();
            levelParameter = true;
            skipSpaces();
            if (atEnd()) return fail(RUVO_ERROR_READ_FILE);
            const char c = text[position++];
            if (c == 'C' || c == 'D') {
                current->polarity = c == 'C' ? 1 : 0;
            } else {
                error("Unknown level polarity: %c", c);
                return fail(RUVO_ERROR_UNKNOWN_FORMAT);
            }
            return expect('*');
        }
        printf("Line %d - Warning: Deprecated command: LN\n", ln);
        std::string name;
        skipSpaces();
        // The name is read first, so a faulty one leaves no new level behind.
        if (!readName(&name) || !expect('*')) return false;
        if (!levelParameter && !newLevel()) return false;
        level();
        levelParameter = true;
        current->name = name;
        return true;
    }
    // Parameters from here on do not belong to a level, so the next LP, LN or SR starts a new one.
    levelParameter = false;
    if (is("AD")) return apertureDefinition();
    if (is("AM")) return apertureMacro(delimiter);
    if (is("FS")) return readCoordinateFormat();
    if (is("MO")) {
        for (;;) {
            skipSpaces();
            if (size - position < 2) return fail(RUVO_ERROR_READ_FILE);
            if (text[position] == '*') {
                ++position;
                // Levels opened later take the parser's units; the one already open has to be
                // told.
                if (current) current->units = units;
                return true;
            }
            if (text[position] == 'I' && text[position + 1] == 'N')
                units = 0;
            else if (text[position] == 'M' && text[position + 1] == 'M')
                units = 1;
            else {
                error("Unrecognised MO modifier: %c", text[position]);
                return fail(RUVO_ERROR_UNKNOWN_FORMAT);
            }
            position += 2;
        }
    }
    if (is("AS") || is("IC") || is("IJ") || is("PF")) {
        printf("Line %d - Warning: %c%c Parameter ignored\n", ln, a, b);
        // The delimiter is left in place, because parameterBlock() needs it to end the block.
        return skipTo(delimiter, false);
    }
    if (is("IF")) {
        // A path inside a file is never opened: the board is drawn without
        // the included part, and the user is told so.
        error("IncludeFile not implemented");
        skippedForUser("the file to include (IF) was not read");
        return skipTo(delimiter, false);
    }
    if (is("IN")) {
        printf("Line %d - Warning: Deprecated command: IN\n", ln);
        std::string name;
        skipSpaces();
        return readName(&name) && expect('*');
    }
    if (is("IP")) {
        printf("Line %d - Warning: Deprecated command: IP\n", ln);
        skipSpaces();
        // Room for the three letters and the "*", so the comparisons below stay inside the text.
        if (size - position < 4) return fail(RUVO_ERROR_READ_FILE);
        if (strncmp(text + position, "POS", 3) && strncmp(text + position, "NEG", 3)) {
            error("Unknown Image Polarity");
            return fail(RUVO_ERROR_UNKNOWN_FORMAT);
        }
        position += 3;
        return expect('*');
    }
    if (is("KO")) {
        error("Knockout not implemented");
        return fail(RUVO_ERROR_UNKNOWN_FORMAT);
    }
    if (is("IR") || is("MI") || is("OF") || is("SF") || is("IO")) return imageParameter(a, b);
    error("Unknown parameter: %c%c", a, b);
    return fail(RUVO_ERROR_UNKNOWN_FORMAT);
}

namespace {
// The two letters of every parameter the parser knows.
bool parameterName(char a, char b) {
    // Has to name the same pairs as parameter(): one handled there but absent here would work as
    // the first in a block and be passed over further on.
    static const char *const names[] = {"AD", "AM", "AS", "FS", "IC", "IF", "IJ", "IN", "IO", "IP", "IR", "KO",
                                        "LN", "LP", "MI", "MO", "OF", "PF", "SF", "SR", "TA", "TD", "TF", "TO"};
    for (const char *n : names)
        if (a == n[0] && b == n[1]) return true;
    return false;
}
}  // namespace

// Reads the parameters between two delimiters. An unknown name fails the parse as the first in the
// block and is passed over further on.
bool gerberParser::parameterBlock() {
    // Whatever character opened the block also closes it.
    const char delimiter = text[position++];
    bool first = true;
    for (;;) {
        skipSpaces();
        if (size - position < 1) {
            error("Parameter Block without end-delimiter");
            return fail(RUVO_ERROR_READ_FILE);
        }
        if (text[position] == delimiter) {
            ++position;
            return true;
        }
        if (size - position < 2) {
            error("Parameter Block without end-delimiter");
            return fail(RUVO_ERROR_READ_FILE);
        }
        const char a = text[position], b = text[position + 1];
        // Characters behind a block's parameter that begin none (some
        // programs write "%ADD10C,.03*X.01%") are passed over to its end.
        if (!first && !parameterName(a, b)) {
            printf("Line %d - Warning: Ignoring characters behind a parameter\n", int(line));
            // Stops at the delimiter without consuming it; the next turn of the loop ends the
            // block, or reports that the text ran out.
            while (position < size && text[position] != delimiter) {
                if (text[position] == '\n') ++line;
                ++position;
            }
            continue;
        }
        position += 2;
        first = false;
        if (!parameter(a, b, delimiter)) return false;
    }
}

// Reads the whole text and returns RUVO_OK or the code of the first failure. The text is not
// copied, so it has to stay in place during the call. Levels read before a failure remain in the
// list.
int gerberParser::parse(const char *data, uint32_t length) {
    text = data;
    size = length;
    position = 0;
    line = 1;
    levelParameter = false;
    pending = finished = noEndCode = sawCommand = false;
    // Holds the primitives of closed levels and of evaluated macros. The limit below adds those of
    // the open level, so the check costs the same however many levels there are.
    closedPrimitives = 0;
    code = RUVO_OK;
    uint64_t steps = 0;
    while (!finished) {
        // A stop asked for by goesOn returns at once and leaves stopPlace untouched.
        if (++steps % IMPORT_REPORT_EVERY == 0 && goesOn && !goesOn(position)) return RUVO_ERROR_STOPPED;
        skipSpaces();
        if (atEnd()) {
            // An empty text is no Gerber file at all.
            if (pending || position == 0 || !sawCommand) {
                // Reached when a command still lacks its "*", and also when the text held nothing
                // but blanks.
                error("Text ends inside a command");
                stopPlace.line = line;
                stopPlace.reason = lastError;
                return RUVO_ERROR_READ_FILE;
            }
            // Some tools leave out the closing M02; every command is complete.
            printf("Line %d - Warning: No end-of-file code\n", int(line));
            noEndCode = true;
            break;
        }
        const char c = text[position];
        // Kept from before the command is read, since a failing reader may stand lines further
        // down.
        const uint32_t commandLine = line, commandStart = position;
        lastError.clear();
        bool ok = true;
        switch (c) {
            case '*':
                ++position;
                // A "*" before any level exists has nothing to carry out.
                if (current) ok = endOfCommandChecked(*current);
                // The command is complete, so a text that ends from here on merely lacks its end
                // code.
                pending = false;
                break;
            case 'D':
                ++position;
                pending = true;
                ok = dCode();
                break;
            case 'G':
                ++position;
                pending = true;
                ok = gCode();
                break;
            case 'M':
                ++position;
                // pending is not set here: a valid code finishes the loop, and anything else
                // fails.
                ok = mCode();
                break;
            case 'N':
                error("N Code not implemented");
                ok = fail(RUVO_ERROR_UNKNOWN_FORMAT);
                break;
            case 'X':
            case 'Y':
            case 'I':
            case 'J': {
                ++position;
                pending = true;
                const bool isX = c == 'X' || c == 'I';
                double v;
                ok = readCoordinate(isX ? xInteger : yInteger, isX ? xDecimal : yDecimal, &v);
                // Tested as if the value were in inches, the larger unit, so the bound holds in
                // millimetres whichever unit applies.
                if (ok && std::fabs(v * 25.4) > GERBER_MAX_COORDINATE) ok = fail(RUVO_ERROR_INVALID_INPUT);
                if (ok) {
                    gerberLevel &l = *level();
                    double &reg = c == 'X' ? l.regX : c == 'Y' ? l.regY : c == 'I' ? l.regI : l.regJ;
                    // Incremental X and Y move on from the last position;
                    // I and J are offsets from it anyway.
                    reg = incremental && (c == 'X' || c == 'Y') ? reg + v : v;
                    // Tested again because incremental moves add up: many small steps can pass the
                    // limit together.
                    if (std::fabs(reg * 25.4) > GERBER_MAX_COORDINATE) ok = fail(RUVO_ERROR_INVALID_INPUT);
                }
                break;
            }
            default:
                // A character that begins none of the commands above is taken as the delimiter of
                // a block.
                ok = parameterBlock();
                break;
        }
        // Every primitive becomes at least one point: the same cap holds here.
        if (ok && current && closedPrimitives + current->primitives.size() > GERBER_MAX_POINTS)
            ok = fail(RUVO_ERROR_OUT_OF_RANGE);
        if (ok) sawCommand = true;
        if (!ok) {
            // Replaces any earlier message, so running out of text is reported in the same words
            // from every reader.
            if (code == RUVO_ERROR_READ_FILE) error("Text ends inside a command");
            stopPlace.line = commandLine;
            stopPlace.reason = lastError;
            // The command as written: up to its "*" (a block's up to its
            // closing "%"), on its first line, at most 40 characters.
            const char close = c == '%' ? '%' : '*';
            for (uint32_t i = commandStart; i < size && stopPlace.command.size() < 40; ++i) {
                const char k = text[i];
                if (k == '\n' || k == '\r') break;
                stopPlace.command += (k >= 32 && k < 127) ? k : '?';
                if (k == close && i > commandStart) break;
            }
            return code == RUVO_OK ? RUVO_ERROR_UNKNOWN_FORMAT : code;
        }
    }
    return RUVO_OK;
}

// Returns the aperture's primitives around the origin, building them on the first call. The list
// belongs to the aperture, so the reference is good for as long as the aperture is.
const gerberPrimitiveList &gerberParser::shapeOf(gerberAperture &a) {
    if (a.built) return a.primitives;
    a.built = true;
    gerberPrimitiveList &out = a.primitives;
    auto add = [&](int32_t kind, double x = 0, double y = 0, double sweep = 0) {
        gerberPrimitive p;
        p.kind = kind;
        p.x = x;
        p.y = y;
        p.sweep = sweep;
        out.push_back(p);
    };
    const double w = a.size1, h = a.size2;
    switch (a.kind) {
        case GERBER_APERTURE_CIRCLE:
            add(GERBER_CIRCLE);
            out.back().width = w;
            break;
        case GERBER_APERTURE_RECTANGLE:
            // The position is the corner with the smallest coordinates, which puts the centre at
            // the origin.
            add(GERBER_RECTANGLE, -w / 2, -h / 2);
            out.back().width = w;
            out.back().height = h;
            break;
        case GERBER_APERTURE_OBROUND:
            if (w > h) {
                // Half the length of the straight sides. For 4 by 2, c is 1: from (1, -1) a half
                // circle about (1, 0) reaches (1, 1), a line leads to (-1, 1), and a half circle
                // about (-1, 0) ends at (-1, -1).
                const double c = w / 2 - h / 2;
                add(GERBER_MOVE_TO, c, -h / 2);
                add(GERBER_ARC, c, 0, 180);
                add(GERBER_LINE_TO, -c, h / 2);
                add(GERBER_ARC, -c, 0, 180);
            } else {
                // The same outline standing upright. When both sizes agree c is 0, and the two
                // half circles make a full circle.
                const double c = h / 2 - w / 2;
                add(GERBER_MOVE_TO, w / 2, c);
                add(GERBER_ARC, 0, c, 180);
                add(GERBER_LINE_TO, -w / 2, -c);
                add(GERBER_ARC, 0, -c, 180);
            }
            add(GERBER_CLOSE);
            break;
        case GERBER_APERTURE_POLYGON: {
            double r = std::fmod(a.rotation, 360.0);
            if (r < 0) r += 360.0;
            const int n = a.vertexCount;
            for (int i = 0; i < n; ++i) {
                // The first vertex lies at the rotation angle and the others follow
                // counterclockwise. The size is the diameter through the vertices: 4 vertices,
                // size 2 and no rotation give (1, 0), (0, 1), (-1, 0) and (0, -1).
                const double angle = (r + i * 360.0 / n) / DEG;
                add(i == 0 ? GERBER_MOVE_TO : GERBER_LINE_TO, std::cos(angle) * w / 2, std::sin(angle) * w / 2);
            }
            add(GERBER_CLOSE);
            break;
        }
        default:
            return out;
    }
    // Leaves out both an absent hole, marked -1, and one of size 0.
    if (a.holeSize1 > 0) {
        const double hw = a.holeSize1, hh = a.holeSize2;
        if (hh > 0) {
            // The corners run clockwise, against the counterclockwise obround and polygon
            // outlines; keep that opposition when changing either.
            add(GERBER_MOVE_TO, hw / 2, -hh / 2);
            add(GERBER_LINE_TO, -hw / 2, -hh / 2);
            add(GERBER_LINE_TO, -hw / 2, hh / 2);
            add(GERBER_LINE_TO, hw / 2, hh / 2);
            add(GERBER_CLOSE);
        } else {
            add(GERBER_MOVE_TO, hw / 2, 0);
            // Clockwise as well; the start on the right-hand side sets the radius to hw / 2.
            add(GERBER_ARC, 0, 0, -360);
        }
    }
    // Comes after the hole, so that outline and hole belong to one filled shape.
    add(GERBER_FILLED_END);
    return out;
}

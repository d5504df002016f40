// Vector drawings in SVG and XPS: the number and path-data scanners, the
// colour and style readers, and the walker that turns shapes and groups
// into polylines of primary elements (one per colour or one for all).
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "drvx/drvx_types.h"
#include "import/importTypes.h"

class entityBase;
class entityGroup;

// Stored with an element's import source as it lies in memory (numbers in
// the host's little-endian order). Blocks of 16 bytes (without the scale)
// are read as scale 1.
#pragma pack(push, 1)
struct svgImportParams {
    double curveFactor;  // scale factor x curve segments per millimetre
    int32_t maxSegments;
    uint8_t separateByColour;
    uint8_t hierarchyToGroups;
    uint8_t forcePathToPolygon;
    uint8_t xpsPage;     // written, ignored when a block is loaded
    double scaleFactor;  // scale of the first import, repeated on re-import
};
#pragma pack(pop)
static_assert(sizeof(svgImportParams) == 24, "SVG parameter block is 24 bytes");
constexpr uint32_t SVG_PARAMS_SHORT_BLOCK = 16;

// The running parameters of the current import (one import at a time).
svgImportParams &svgRunningParams();

// ---- numbers and transforms -------------------------------------------------

// A plain 2-D affine transform in the file's own frame (y down):
// x' = a x + c y + e, y' = b x + d y + f.
struct svgAffine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
svgAffine svgMultiply(const svgAffine &l, const svgAffine &r);  // l applied after r
// The same transform for points handed over as (x, -y): conjugated by the mirror.
void svgAffineToMatrix(const svgAffine &t, drvx_matrix *m);

// Reads the next number behind separators (white space and one comma). The
// position behind it, or null when none follows; *finite is cleared for NaN
// or infinite values.
const char *svgReadNumber(const char *p, double *value, bool *finite);
// Reads a "transform" attribute; unknown functions are reported and skipped.
// 1, or 16 for a value that is not finite.
int parseSVGTransform(const char *text, svgAffine *out);
// A length with an optional unit in user units (px = 1; mm, cm, in, pt, pc).
double svgLengthToUser(const char *text, bool *finite);

// ---- path data --------------------------------------------------------------

struct svgPathState {
    double curX = 0, curY = 0, startX = 0, startY = 0;
};
// Appends the polylines of data to e: every point (x + offsetX, offsetY - y)
// times matrix, each taken from budget. 1; 11 out of memory; 16 a number
// that is not finite; 27 the budget used up; 4107 an unknown command letter.
int parseSVGPathData(entityBase *e, const char *data, svgPathState &state, double offsetX, double offsetY,
                     const drvx_matrix *matrix, uint32_t *capacity, bool xpsMode, importPointBudget &budget);
// Appends an elliptic arc (file coordinates, angles in radians, y mirrored
// on the way) from startAngle while below endAngle, with a closing point
// when close is set. false when memory runs out.
bool appendEllipseArc(entityBase *e, double cx, double cy, double rx, double ry, double startAngle, double endAngle,
                      bool close, const drvx_matrix *matrix, uint32_t *capacity);

// ---- colours ----------------------------------------------------------------

// 0x00BBGGRR; very light colours become 0xD0D0D0.
uint32_t packColour(int r, int g, int b);
// "#rrggbb", "#rgb", "#aarrggbb", a colour name, "rgb(...)"; anything else black.
uint32_t parseSVGColour(const std::string &text);
// The value of property in a declaration list ("a: b; c: d"), trimmed; false when absent.
bool svgStyleProperty(const std::string &style, const char *property, std::string *value);

// Class rules of every "style" element: class name and its declarations, in source order.
struct svgClassRule {
    std::string name;
    std::string declarations;
};
// Reads a style sheet (comments, several rules per line or one rule over
// many lines, grouped selectors ".a, .b"); only plain class selectors count.
void parseSVGStyleSheet(const std::string &css, std::vector<svgClassRule> &rules);

// The elements that receive the shapes of each colour during one import.
// Pens are given only once the whole drawing has been read, so that a
// failed import adds no pen to the project.
class svgColourElements {
  public:
    // The element of parentGroup for colour: current when it is still empty
    // (recoloured and renamed), else the child of that colour, else a new
    // one named name. Null when no element can be made.
    entityBase *forColour(engineInitData *engine, projectData *project, entityBase *current, entityGroup *parentGroup,
                          uint32_t colour, const wxString &name);
    // Gives every element the first pen of list 0 with its colour, added
    // when there is none. false when a pen cannot be added.
    bool assignPens(projectData *project);
    // The element is about to be deleted.
    void forget(entityBase *e);

  private:
    std::map<entityBase *, uint32_t> colourOf;
    std::vector<entityBase *> order;
};

// ---- import -----------------------------------------------------------------

// 1 when the file's root element is "svg" or "FixedPage"; 25 another root
// or no XML; 21 the file cannot be read.
int sniffSVG(const wxString &path);
// Reads the drawing into list (on entry one element made by the caller).
// blob/blobSize: a stored block (re-import). 1; 9; 11; 16 a number that is
// not finite; 21 unreadable, or a drawing damaged or cut short (where and
// why to the context's failure note); 25 no SVG; 27 nesting too deep, a
// part too large or more points than one import may make; 4107. What no
// renderer shows (display none, opacity 0, visibility hidden) is left out;
// texts and "use" copies are counted in one warning.
int importSVG(const importContext &ctx, const wxString &path, importElementList &list, const void *blob,
              uint32_t blobSize);
// The first page of an XPS package, the same way.
int importXPS(const importContext &ctx, const wxString &path, importElementList &list, const void *blob,
              uint32_t blobSize);
// Imports the text of a drawing held in memory (for importSVG, importXPS and
// tests); packagePath names the XPS package whose resources it may use.
int importSVGText(const importContext &ctx, const wxString &path, const char *text, size_t size,
                  importElementList &list, const void *blob, uint32_t blobSize, bool xps, const wxString &packagePath);

// What every mesh reader shares: the parameter question, the receiving
// element (a mesh in a new or given slice group, or a ground shape), the
// checked vertex list and the appenders that lay triangles down, so that a
// reader only parses its format. Nothing reaches the project or a target
// group before the reader has finished without error.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "drvx/drvx_types.h"
#include "import/importTypes.h"
#include "ruvo_error.h"

class entitySliceGroup;
class entitySliceMesh;
struct importRequest;

enum : int32_t {
    MESH_TARGET_GROUND_SHAPE = 1,
    MESH_TARGET_SLICES = 2,
};

// Start-up word bit that makes every mesh import a ground shape, scale only.
constexpr uint32_t MESH_INIT_GROUND_ONLY = 0x8;

// Answers of the mesh parameter dialog.
struct meshImportAnswers {
    double scaleFactor = 1.0;
    int32_t importTarget = MESH_TARGET_SLICES;
    double sliceDistance = 1.0;  // mm
    double startOffset = 0.25;   // mm
    double reduction = 0.0015;
    double closeDistance = 0.001;  // mm
    uint32_t sliceFlags = 0;
    double tileSize = 20.0;  // mm
    uint8_t tileSkip = 0;
};

// Shows the mesh parameter dialog modally and fills the answers; registered
// by the dialog's file. Without it (no windows, a test) imports take the
// answers' defaults.
typedef void (*meshDialogFn)(wxWindow *owner, projectData *project, const wxString &title, bool withSliceOptions,
                             entitySliceGroup *group, engineInitData *engine, meshImportAnswers *answers);
meshDialogFn &meshImportDialog();

// Copies the slicing answers into a new group's parameters.
void applySliceAnswers(const meshImportAnswers &a, entitySliceGroup *group);

// Little- and big-endian fields of binary mesh files.
uint16_t meshLE16(const uint8_t *p);
uint32_t meshLE32(const uint8_t *p);
float meshLEFloat(const uint8_t *p);
double meshLEDouble(const uint8_t *p);
uint16_t meshBE16(const uint8_t *p);
uint32_t meshBE32(const uint8_t *p);
float meshBEFloat(const uint8_t *p);
double meshBEDouble(const uint8_t *p);

// A decimal number of a text mesh file: a full stop and a comma both work
// as decimal point. Blanks (not line ends) before it are skipped; *p moves
// behind it (stays when none starts there, the value then 0).
double meshTextNumber(const char **p);
// A whole number; *p as above.
long long meshTextInteger(const char **p);

// Writes "Unknown token: <up to 20 characters of its line> at <offset>" to
// standard output.
void reportUnknownToken(const char *token, const char *text);

// One import into one receiving element per mesh of the file.
class meshBuilder {
  public:
    meshBuilder(const importContext &ctx, importElementList &list);
    ~meshBuilder();
    meshBuilder(const meshBuilder &) = delete;
    meshBuilder &operator=(const meshBuilder &) = delete;

    // Asks the parameters (dialog title given), makes the new slice group
    // when no target group was given. 1 or 11.
    int begin(const wxString &title);
    // The same with answers given (tests and fuzz targets).
    int beginWith(const meshImportAnswers &answers);
    // Starts a receiving element; the readers of one-element formats call
    // it once. 1 or 11.
    int newElement();

    // Vertices of the current element's file part, in stored axis order,
    // already scaled. false (and the code set) for non-finite values or
    // no memory.
    bool addVertex(double x, double y, double z);
    void clearVertices() { vertices.clear(); }
    size_t vertexCount() const { return vertices.size(); }
    const drvx_vector3d &vertex(size_t i) const { return vertices[i]; }
    // A triangle of vertex indices (0-based): 27 out of range.
    bool triangle(int64_t a, int64_t b, int64_t c, bool last = true);
    // A closed polygon of n vertex indices (n + 1 points).
    bool polygon(const int64_t *idx, size_t n);
    // A triangle of three points given directly (already scaled and in axis
    // order). Every point laid down is taken from the list's budget; beyond
    // it the import stops with 27.
    bool triangleAt(const drvx_vector3d &a, const drvx_vector3d &b, const drvx_vector3d &c, bool last = true);
    // One normal of the current element's last triangle (unscaled).
    bool normal(double x, double y, double z);
    // Room for count more triangles of the current element and their
    // normals, for a reader that knows its count before the first one: the
    // arrays are then made once at their final size, not grown and copied.
    // Changes nothing that is laid down; a count beyond the import's
    // points is left to the appenders to refuse. false (and the code set)
    // when memory runs out.
    bool reserveTriangles(uint64_t count);
    // Adds DRVX_POINT_LAST to the last point of the current element.
    void closeBlock();

    // Stops the import with code (the first code set wins).
    bool fail(int c) {
        if (code == 1) code = c;
        return false;
    }
    int status() const { return code; }
    // Someone watches the import's progress.
    bool watched() const { return ctx.progress != nullptr; }
    // Reports how far the reader has come (done of total, bytes or
    // records); false, with 26, when the user stopped the import.
    bool goesOn(uint64_t done, uint64_t total) {
        return code == 1 && (importGoesOn(ctx, done, total) || fail(RUVO_ERROR_STOPPED));
    }
    // The same for a reader that reads in passes: done of total within the
    // pass that makes the share [from, to) of the whole import.
    bool passGoesOn(double from, double to, uint64_t done, uint64_t total) {
        return code == 1 && (importPassGoesOn(ctx, from, to, done, total) || fail(RUVO_ERROR_STOPPED));
    }
    // Ends the import: on success the elements go to their group or the
    // list, normals are computed; on failure everything made is deleted.
    // With dropEmpty, elements without points are left out, and none left
    // is 25. Returns the import's code.
    int finish(bool dropEmpty = false);

    double scale() const { return answers.scaleFactor; }
    int32_t target() const { return answers.importTarget; }
    entitySliceMesh *current() const { return element; }

  private:
    bool append(const drvx_vector3d &p, uint32_t flags);
    void discard();

    const importContext &ctx;
    importElementList &list;
    meshImportAnswers answers;
    entitySliceGroup *group = nullptr;  // new or target
    bool ownsGroup = false;
    entitySliceMesh *element = nullptr;
    uint32_t capacity = 0;
    std::vector<entitySliceMesh *> elements;
    std::vector<drvx_vector3d> vertices;
    int code = 1;
    bool begun = false;
};

// The raw bytes of the request's file with 10 zero bytes behind them, the
// lower-cased text given up (takeImportBytes). Null with *code 21, 27 or 11.
uint8_t *readMeshFile(importRequest &request, uint64_t *size, int *code);

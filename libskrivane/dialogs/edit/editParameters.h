// What the edit commands ask of others: the parameters that their dialogs
// leave for the next use (process-wide, not saved), the one place where a
// command asks for them, and the services of the slice, split and move
// groups that deletion, ungrouping and extrusion call on.
#pragma once

#include <cstdint>
#include <functional>

class entityBase;
class entityGroup;
class wxWindow;
struct engineInitData;

// Steps of the geometry reduction (editParameterValues::reduceFlags).
enum : uint32_t {
    REDUCE_LENGTH = 0x1,
    REDUCE_ANGLE = 0x2,
    REDUCE_SMOOTH = 0x4,
    REDUCE_CLOSE = 0x8,
};

struct editParameterValues {
    int resortSkipCount = 3;          // 2 to 500
    double groundVectorLength = 0.3;  // mm
    uint32_t reduceFlags = REDUCE_LENGTH | REDUCE_ANGLE | REDUCE_CLOSE;
    double reduceRemoveLength = 0.02;   // mm
    double reduceAngle = 0.01;          // degrees
    double reduceCloseDistance = 0.01;  // mm
    uint8_t extrudeAxis = 3;            // 1 X, 2 Y, 3 Z
    uint8_t extrudeDirection = 2;       // 1 positive, 2 negative
    double extrudeStep = 1.0;           // mm, copies without mesh
    double extrudeLength = 10.0;        // mm
    bool extrudeCreateMesh = false;
    bool extrudeCloseMesh = false;
};

// The values last accepted (GUI thread).
editParameterValues &editParameters();

// Which parameters a command asks for.
enum editParameterDialog {
    EDIT_ASK_RESORT = 1,
    EDIT_ASK_REDUCE = 2,
    EDIT_ASK_EXTRUDE = 3,
    EDIT_ASK_GROUND = 4,
};

// One question: the dialog, its parent window and the engine object. An
// answer of true (OK) has stored the accepted values in editParameters();
// for reduce it also hands over the smoothing length, which is not kept.
struct editParameterRequest {
    int dialog = 0;
    wxWindow *parent = nullptr;
    engineInitData *engine = nullptr;
    double smoothLength = 0.0;
};
using editParameterAsker = std::function<bool(editParameterRequest &request)>;

// The dialogs install their asker here; an empty one restores the built-in
// answer, which accepts the values as they stand.
void setEditParameterAsker(editParameterAsker asker);
// True when the user confirmed.
bool askEditParameters(editParameterRequest &request);

// Services of the slice, split and move groups. A missing service: slices
// cannot remove an element (deleting inside a slice answers 4), split and
// move groups have no generated children to remove, meshes stay unlit.
struct editGroupServices {
    // Takes element and all its copies out of every slice of sliceGroup; a result code.
    std::function<int(entityGroup *sliceGroup, entityBase *element, bool inPrimaries)> removeFromSlices;
    // Removes the parts and axis movements a split or move group generated.
    std::function<void(entityGroup *group)> removeGeneratedChildren;
    // Computes the per-triangle normals of a 3-D mesh.
    std::function<void(entityBase *mesh)> computeNormals;
};
editGroupServices &editGroupHooks();

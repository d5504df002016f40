// Move groups: the content marked several times with an axis movement
// between the repetitions. The first step is the content itself, every
// further step a reference group to the same elements; the reference
// groups and movements are generated children (the group's uid), never saved.
#pragma once

#include <cstdint>
#include <vector>

#include "elements/splitGroupParams.h"
#include "elements/splitMovements.h"
#include "model/elements/entityGroup.h"

class chunkCursor;
class chunkWriter;

class entityMoveGroup : public entityGroup {
  public:
    entityMoveGroup(engineInitData *engine, projectData *project, entityBase *parent);
    ~entityMoveGroup() override = default;

    // "ENMG": own chunk, "MOVE", the user's children and sub-elements; an
    // empty group writes nothing.
    int writeChunk(chunkWriter &out, const char *tag) override;
    // Regenerates steps and movements unless they are current.
    void rebuild(int full, int force) override;

    // "MOVE" body behind its length field: bytes consumed, *ok 1 when whole.
    uint32_t readMoveParams(chunkCursor &in, int *ok);
    // 1, or 20 when it was not written whole.
    int writeMoveParams(chunkWriter &out);
    void loadDefaultParams();
    int saveDefaultParams();

    // Deletes every generated child; the content is regenerated.
    void removeGeneratedChildren();
    // 1, or 11 when memory runs out.
    int buildMoveSteps();
    int layoutMoveSteps(bool alongX, double distance);
    int layoutMoveGrid();
    // Clears the replaced flag of element and what it stands for.
    static void clearReplacedFlag(entityBase *element);

    moveGroupParams params;
    std::vector<drvx_point_pair> parts;  // one rectangle per step
    drvx_rect contentBox{};
    contentStamp builtFor;  // the content the steps were made from

  private:
    void collectReferences(entityGroup *into, entityBase *element);
};

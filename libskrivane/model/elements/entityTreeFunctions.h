// Small element-tree functions used across the engine: the scanner head of
// an element, the 3-D switch and the project flags handed to plug-ins.
#pragma once

#include <cstdint>

class entityBase;
struct engineInitData;
struct projectData;

// Project flags for element plug-ins: always set; 3-D enabled; at most one head open.
enum : uint32_t {
    PROJECT_FLAG_BASE = 0x1,
    PROJECT_FLAG_3D = 0x2,
    PROJECT_FLAG_SINGLE_HEAD = 0x4,
};

// Card-information bytes read here: the card type and the head-ready mark.
constexpr int CARD_INFO_TYPE_BYTE = 4;
constexpr int CARD_INFO_HEAD_BYTE = 112;
constexpr uint8_t CARD_TYPE_3D = 3;
constexpr uint8_t CARD_HEAD_READY = 0x80;

// The scanner head that marks the element: found with head 0..8, else not
// found (head -1 when the element could go to more than one head).
void findElementHead(const projectData *project, const entityBase *element, bool *found, int *head);
// 3-D views and edits are on: the start flag, no card on head 0, or a 3-D card.
bool is3DEnabled(const projectData *project, const engineInitData *engine);
uint32_t getProjectFlags(const projectData *project, const engineInitData *engine);

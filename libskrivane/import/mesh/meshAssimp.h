// The mesh library as the last reader of mesh files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "import/mesh/meshFrame.h"

struct aiScene;

// Lays every mesh of the scene down, each through its nodes' transforms:
// 1, 25 without meshes, 27 for indices outside a mesh.
int parseAssimpScene(meshBuilder &b, const aiScene *scene);
// The library's scene of a file in memory, or null; released with releaseAssimpScene.
const aiScene *readAssimpMemory(const uint8_t *data, size_t size);
void releaseAssimpScene(const aiScene *scene);
// The dispatcher's fallback row: 1, 25 when the library cannot read the file.
int importAssimp(importRequest &request, importElementList &list);

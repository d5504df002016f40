// The mesh library as the last reader of mesh files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "import/mesh/meshFrame.h"

struct aiScene;

// Lays every mesh of the scene down, each through its nodes' transforms:
// 1, 25 without meshes, 27 for indices outside a mesh.
int parseAssimpScene(meshBuilder &b, const aiScene *scene);
// The declared counts of a file for the library, checked before it reads
// them (it sizes its arrays by them at once): head is the file's first
// bytes (at most all of them), fileSize its whole length. 1; 21 when the
// declared records need more bytes than the file has; 27 when they would
// take more than 2 GB in memory. The texts whose counts may stand anywhere
// (X, ASE, MD5, COB: meshLibraryCountsNeedWholeFile on the first bytes) are
// only checked when head is the whole file.
int checkMeshLibraryCounts(const uint8_t *head, size_t headSize, uint64_t fileSize);
bool meshLibraryCountsNeedWholeFile(const uint8_t *head, size_t headSize);
// The library's scene of a file in memory, or null (also when its counts
// do not pass checkMeshLibraryCounts); released with releaseAssimpScene.
const aiScene *readAssimpMemory(const uint8_t *data, size_t size);
void releaseAssimpScene(const aiScene *scene);
// The dispatcher's fallback row: 1; 25 when the library cannot read the
// file; 21 or 27 from checkMeshLibraryCounts, before the library reads it.
int importAssimp(importRequest &request, importElementList &list);

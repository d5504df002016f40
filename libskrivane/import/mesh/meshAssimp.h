// The mesh library as the last reader of mesh files. The library never runs
// in the engine's process: its helper program reads the file and hands the
// triangles back (meshHelperWire.h), read here by meshHandBack.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/mesh/meshFrame.h"

// The declared counts of a file for the library, checked before it reads
// them (it sizes its arrays by them at once): head is the file's first
// bytes (at most all of them), fileSize its whole length. 1; 21 when the
// declared records need more bytes than the file has; 27 when they would
// take more than 2 GB in memory. The texts whose counts may stand anywhere
// (X, ASE, MD5, COB: meshLibraryCountsNeedWholeFile on the first bytes) are
// only checked when head is the whole file.
int checkMeshLibraryCounts(const uint8_t *head, size_t headSize, uint64_t fileSize);
bool meshLibraryCountsNeedWholeFile(const uint8_t *head, size_t headSize);

// The helper's frames as they arrive on fd (a pipe, or any file), checked
// before they are believed. While someone watches the import (ctx.progress)
// the window is kept painted and the user's Cancel taken between frames.
// Besides 1, both calls answer 26 when the user stopped the import, 13 when
// the frames end before the helper's last one, and 15 for a frame that
// breaks the rules (unknown kind, wrong length or version, out of order,
// counts that do not add up, anything behind the last frame).
class meshHandBack {
  public:
    meshHandBack(int fd, const importContext &ctx);
    // Up to the library's scene: 1 when it holds meshes; 25 (the library
    // cannot read the file) or 27 (too much asked) as the helper ended.
    int scene();
    // Every triangle, scaled, into b up to the last frame: 1; 27 as the
    // helper ended (too deep a scene, an index outside its mesh, a limit);
    // or the builder's code (27 beyond the import's points, 16 a corner not
    // finite, 26 stopped).
    int triangles(meshBuilder &b);

  private:
    int readExactly(uint8_t *to, size_t n);
    int next();
    int ended(bool afterScene);

    const int fd;
    const importContext &ctx;
    std::vector<uint8_t> payload;
    uint8_t kind = 0;
    uint32_t length = 0;
    bool hello = false, sceneSeen = false, finished = false;
    uint64_t faces = 0, received = 0;
};

// One run of the helper program (beside the engine library) on one file:
// started with the file as its own argument (no shell), ended (SIGKILL) and
// reaped when the object goes, whatever happened.
class meshHelperProcess {
  public:
    meshHelperProcess() = default;
    meshHelperProcess(const meshHelperProcess &) = delete;
    meshHelperProcess &operator=(const meshHelperProcess &) = delete;
    ~meshHelperProcess();
    // 1; 7 when the program is missing or cannot be started.
    int start(const wxString &file);
    // The frames' reading end.
    int frames() const { return framesFd; }
    // The import's code from the hand-back's answer and how the helper
    // ended: a crash or a broken hand-back 25, its CPU-time or memory limit
    // 27; a stop or a refusal here ends it at once and keeps that code.
    int outcome(int handBack);

  private:
    bool reap(bool block);
    void stop();
    void awaitEnd();

    pid_t pid = -1;
    int framesFd = -1;
    int status = -1;  // as waitpid gave it; -1 unknown
    bool killed = false;
};

// The file read through the helper into b: the counts checked first (21,
// 27), files that would go to the library's OpenGEX reader refused (25);
// once the library made a scene with meshes, b begins with answers when
// given, else with the parameter dialog (title). The import's code; b is
// left unfinished.
int readMeshLibraryFile(meshBuilder &b, const importContext &ctx, const wxString &path,
                        const meshImportAnswers *answers, const wxString &title);
// The dispatcher's fallback row: 1; 25 when the library cannot read the
// file (or crashes on it); 21 or 27 from checkMeshLibraryCounts, before the
// library reads it; 27 when the library reaches its helper's limits; 7 when
// the helper cannot be started.
int importAssimp(importRequest &request, importElementList &list);

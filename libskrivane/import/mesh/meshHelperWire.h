// What the mesh library's helper program and the engine agree on: the
// program's name, the limits it runs under and the frames in which it hands
// the triangles of a file back.
//
// The mesh library reads many formats nobody here checks; a damaged file
// can make it crash or grow without end. It therefore never runs in the
// engine's process: a small program of ours, started for each such import,
// reads the file under a memory and CPU-time cap and writes frames to a
// pipe. The engine trusts none of it: every frame's kind, length and count
// is checked before anything is read into memory or laid down.
//
// A frame is a head of 8 bytes (kind, three zero bytes, the payload's length
// as u32) and its payload; numbers in host byte order (both ends run on the
// same machine). In order:
//   'H' once, first: u32 MESH_HELPER_VERSION.
//   'P' any number while the library reads: u32 per mille of its reading.
//   'S' once, when the library made a scene with meshes: u64 faces of its
//       meshes (a mesh placed by two nodes counts once), for progress only.
//   'T' after 'S': 1 to MESH_FRAME_MAX_TRIANGLES triangles of 9 floats
//       (x, y, z of three corners, placed by their nodes, unscaled).
//   'E' last: u32 code, u64 triangles sent in all. Before 'S' the code is 25
//       (the library cannot read the file) or 27 (a limit was reached);
//       after it 1, or 27 (too deep a scene, an index outside its mesh, a
//       limit reached). Nothing follows it.
#pragma once

#include <cstdint>

// The program, beside the engine library (the plug-in folders' place).
constexpr char MESH_HELPER_PROGRAM[] = "skrivane_mesh_reader";
// Raised whenever the frames change, so that a helper of another build is
// refused rather than misread.
constexpr uint32_t MESH_HELPER_VERSION = 1;
// The descriptor the helper writes its frames to; its standard output goes
// nowhere, so that nothing the library prints can break a frame.
constexpr int MESH_HELPER_FRAME_FD = 3;

// Address space the helper may take: real files need a fraction of it; a
// damaged one that asks for more ends with 27 instead of taking the
// machine's memory.
constexpr uint64_t MESH_HELPER_MEMORY_BYTES = uint64_t(2) << 30;
// CPU time the helper may take; the system ends it with SIGXCPU beyond it
// (and with SIGKILL a few seconds later).
constexpr unsigned MESH_HELPER_CPU_SECONDS = 120;
constexpr unsigned MESH_HELPER_CPU_GRACE_SECONDS = 5;

enum meshFrameKind : uint8_t {
    MESH_FRAME_HELLO = 'H',
    MESH_FRAME_PROGRESS = 'P',
    MESH_FRAME_SCENE = 'S',
    MESH_FRAME_TRIANGLES = 'T',
    MESH_FRAME_END = 'E',
};

constexpr uint32_t MESH_FRAME_HEAD_BYTES = 8;
constexpr uint32_t MESH_FRAME_TRIANGLE_BYTES = 9 * 4;
constexpr uint32_t MESH_FRAME_MAX_TRIANGLES = 4096;
constexpr uint32_t MESH_FRAME_END_BYTES = 12;

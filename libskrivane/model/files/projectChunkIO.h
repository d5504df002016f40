// Chunks of the project file in memory: a writer that builds a file as a byte
// buffer (lengths patched when a chunk ends) and a bounded cursor that walks
// chunk headers and bodies without ever reading past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Chunk header: 4 ASCII letters and the big-endian u32 length of the body.
constexpr size_t CHUNK_HEADER_SIZE = 8;

// Whether tag (4 bytes) is written as a chunk id: printable ASCII only.
bool isChunkTag(const uint8_t *tag);
// Whether tag (4 bytes) equals name (4 letters).
bool isTag(const uint8_t *tag, const char *name);

class chunkWriter {
  public:
    explicit chunkWriter(std::vector<uint8_t> *out) : out(out) {}

    // Appends bytes; false (and the writer stays failed) when memory runs out.
    bool put(const void *bytes, size_t size);
    bool putTag(const char *tag) { return put(tag, 4); }
    bool putBe32(uint32_t value);
    // A whole chunk: header and body.
    bool putChunk(const char *tag, const void *body, size_t size);
    // Writes tag and a length placeholder; the returned mark goes to
    // endChunk, which fills in the length of everything written since.
    size_t beginChunk(const char *tag);
    bool endChunk(size_t mark);
    // Overwrites the big-endian word at offset (already written).
    bool patchBe32(size_t offset, uint32_t value);

    size_t size() const { return out->size(); }
    bool ok() const { return !failed; }

  private:
    std::vector<uint8_t> *out;
    bool failed = false;
};

// A read position inside [data, data + size).
class chunkCursor {
  public:
    chunkCursor(const uint8_t *data, size_t size) : data(data), end(size) {}

    size_t position() const { return pos; }
    size_t remaining() const { return end - pos; }
    const uint8_t *here() const { return data + pos; }

    // Reads a chunk header: false when fewer than 8 bytes are left (nothing
    // consumed then).
    bool readHeader(uint8_t tag[4], uint32_t *length);
    // The next size bytes, consumed; null when fewer are left (nothing
    // consumed then).
    const uint8_t *take(size_t size);
    // Moves by delta bytes, forward or back; false when that leaves the
    // range (the position is unchanged then).
    bool move(long long delta);

  private:
    const uint8_t *data;
    size_t end;
    size_t pos = 0;
};

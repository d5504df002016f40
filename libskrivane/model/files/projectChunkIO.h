// Chunks of the project file: a writer that builds a file as a byte buffer or
// streams it to an open file (lengths patched when a chunk ends), and a
// bounded cursor that walks chunk headers and bodies in memory without ever
// reading past its end.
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
    // The whole file goes into out.
    explicit chunkWriter(std::vector<uint8_t> *out) : out(out) {}
    // The file goes to the open descriptor fd, written from its current
    // position on: the bytes gather in buffer (the caller's, so that its
    // memory serves again) and go out in large writes, and the length of a
    // chunk already written is patched in the file. A large file then never
    // stands whole in memory. finish() writes what is left.
    chunkWriter(int fd, std::vector<uint8_t> *buffer) : out(buffer), fd(fd) { out->clear(); }

    // Appends bytes; false (and the writer stays failed) when memory runs
    // out or the file cannot be written.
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
    // Where the next byte goes: the bytes written so far.
    size_t size() const { return written + out->size(); }
    // The buffer the next bytes go to, for writers that append to a vector
    // themselves (they append whole chunks).
    std::vector<uint8_t> *tail() { return out; }
    // Streaming: writes the buffered rest to the file. In memory it only
    // reports.
    bool finish();

    bool ok() const { return !failed; }
    // Whether the failure was the file's rather than memory's.
    bool fileFailed() const { return ioFailed; }

  private:
    bool flush();

    std::vector<uint8_t> *out;
    int fd = -1;
    size_t written = 0;  // streaming: bytes already in the file, before out's
    bool failed = false;
    bool ioFailed = false;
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

/*
 * Writes chunks to a growing buffer or through that buffer to a file, and reads them back from
 * memory with a bounded cursor. Bytes enter the writer through put, which empties the buffer into
 * the file once it is large enough; written plus the buffer's size is the position in the whole
 * output in both modes. beginChunk and endChunk work as a pair around a body of unknown length.
 * After a failure the writer refuses further output.
 */
#include "model/files/projectChunkIO.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "ruvo_util.h"

bool isChunkTag(const uint8_t *tag) {
    for (int i = 0; i < 4; ++i)
        if (tag[i] < 0x20 || tag[i] > 0x7E) return false;
    return true;
}

bool isTag(const uint8_t *tag, const char *name) { return std::memcmp(tag, name, 4) == 0; }

namespace {

// A streaming writer's buffer goes to the file when it holds this much:
// large writes, and little memory whatever the size of the file.
constexpr size_t kStreamBufferBytes = size_t(1) << 20;

bool writeAll(int fd, const uint8_t *at, size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on with the rest; an interrupted
        // call is repeated.
        const ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAllAt(int fd, const uint8_t *at, size_t size, size_t offset) {
    while (size > 0) {
        // pwrite leaves the descriptor's own position alone, so the next flush still appends at
        // the end.
        const ssize_t n = ::pwrite(fd, at, size, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += n;
        size -= size_t(n);
        offset += size_t(n);
    }
    return true;
}

}  // namespace

bool chunkWriter::flush() {
    // Without a descriptor the bytes simply stay in out, and the result just tells whether the
    // writer is still good.
    if (failed || fd < 0 || out->empty()) return !failed;
    if (!writeAll(fd, out->data(), out->size())) {
        failed = ioFailed = true;
        return false;
    }
    written += out->size();
    out->clear();
    return true;
}

bool chunkWriter::put(const void *bytes, size_t size) {
    if (failed) return false;
    try {
        const uint8_t *from = static_cast<const uint8_t *>(bytes);
        out->insert(out->end(), from, from + size);
    } catch (...) {
        failed = true;
    }
    if (!failed && fd >= 0 && out->size() >= kStreamBufferBytes) flush();
    return !failed;
}

bool chunkWriter::finish() { return flush(); }

bool chunkWriter::putBe32(uint32_t value) {
    uint8_t word[4];
    ruvo_util_put_be32(word, value);
    return put(word, 4);
}

bool chunkWriter::putChunk(const char *tag, const void *body, size_t size) {
    // Failing before the tag goes out keeps any part of a chunk whose length does not fit 32 bits
    // out of the output.
    if (size > std::numeric_limits<uint32_t>::max()) failed = true;
    return putTag(tag) && putBe32(static_cast<uint32_t>(size)) && put(body, size);
}

size_t chunkWriter::beginChunk(const char *tag) {
    putTag(tag);
    putBe32(0);
    // The mark is where the body starts; the length word to be patched lies in the 4 bytes before
    // it.
    return size();
}

bool chunkWriter::endChunk(size_t mark) {
    if (failed || mark < CHUNK_HEADER_SIZE || mark > size()) return false;
    const size_t length = size() - mark;
    if (length > std::numeric_limits<uint32_t>::max()) {
        failed = true;
        return false;
    }
    return patchBe32(mark - 4, static_cast<uint32_t>(length));
}

bool chunkWriter::patchBe32(size_t offset, uint32_t value) {
    if (failed || offset > size() || size() - offset < 4) return false;
    uint8_t word[4];
    ruvo_util_put_be32(word, value);
    // A streamed word may lie in the file, in the buffer, or across both.
    size_t inFile = offset < written ? std::min<size_t>(4, written - offset) : 0;
    if (inFile > 0 && !writeAllAt(fd, word, inFile, offset)) {
        failed = ioFailed = true;
        return false;
    }
    // With written at 1000 and offset 998, two bytes went to the file above and the other two land
    // at the start of the buffer. In memory written is 0, so all four go to out at offset.
    if (inFile < 4) std::memcpy(out->data() + (offset + inFile - written), word + inFile, 4 - inFile);
    return true;
}

bool chunkCursor::readHeader(uint8_t tag[4], uint32_t *length) {
    if (remaining() < CHUNK_HEADER_SIZE) return false;
    std::memcpy(tag, data + pos, 4);
    *length = ruvo_util_get_be32(data + pos + 4);
    pos += CHUNK_HEADER_SIZE;
    return true;
}

const uint8_t *chunkCursor::take(size_t size) {
    // Comparing with what remains avoids the sum pos + size, which could wrap for a huge size.
    if (size > remaining()) return nullptr;
    const uint8_t *at = data + pos;
    pos += size;
    return at;
}

bool chunkCursor::move(long long delta) {
    // Negating in unsigned arithmetic also gives the right distance for the smallest long long,
    // whose negation would overflow as a signed value.
    const unsigned long long magnitude =
        delta < 0 ? 0ULL - static_cast<unsigned long long>(delta) : static_cast<unsigned long long>(delta);
    if (delta < 0) {
        if (magnitude > pos) return false;
        pos -= static_cast<size_t>(magnitude);
    } else {
        if (magnitude > remaining()) return false;
        pos += static_cast<size_t>(magnitude);
    }
    return true;
}

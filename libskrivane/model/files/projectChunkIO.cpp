#include "model/files/projectChunkIO.h"

#include <cstring>
#include <limits>

#include "ruvo_util.h"

bool isChunkTag(const uint8_t *tag) {
    for (int i = 0; i < 4; ++i)
        if (tag[i] < 0x20 || tag[i] > 0x7E) return false;
    return true;
}

bool isTag(const uint8_t *tag, const char *name) { return std::memcmp(tag, name, 4) == 0; }

bool chunkWriter::put(const void *bytes, size_t size) {
    if (failed) return false;
    try {
        const uint8_t *from = static_cast<const uint8_t *>(bytes);
        out->insert(out->end(), from, from + size);
    } catch (...) {
        failed = true;
    }
    return !failed;
}

bool chunkWriter::putBe32(uint32_t value) {
    uint8_t word[4];
    ruvo_util_put_be32(word, value);
    return put(word, 4);
}

bool chunkWriter::putChunk(const char *tag, const void *body, size_t size) {
    if (size > std::numeric_limits<uint32_t>::max()) failed = true;
    return putTag(tag) && putBe32(static_cast<uint32_t>(size)) && put(body, size);
}

size_t chunkWriter::beginChunk(const char *tag) {
    putTag(tag);
    putBe32(0);
    return out->size();
}

bool chunkWriter::endChunk(size_t mark) {
    if (failed || mark < CHUNK_HEADER_SIZE || mark > out->size()) return false;
    const size_t length = out->size() - mark;
    if (length > std::numeric_limits<uint32_t>::max()) {
        failed = true;
        return false;
    }
    return patchBe32(mark - 4, static_cast<uint32_t>(length));
}

bool chunkWriter::patchBe32(size_t offset, uint32_t value) {
    if (failed || offset > out->size() || out->size() - offset < 4) return false;
    ruvo_util_put_be32(out->data() + offset, value);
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
    if (size > remaining()) return nullptr;
    const uint8_t *at = data + pos;
    pos += size;
    return at;
}

bool chunkCursor::move(long long delta) {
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

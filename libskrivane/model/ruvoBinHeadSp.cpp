#include "model/ruvoBinHeadSp.h"

#include <cstring>
#include <limits>

ruvoBinHeadHolder::ruvoBinHeadHolder(uint8_t type, uint8_t subtype, uint8_t compression, uint32_t dataSize)
    : block(nullptr), useCount(0) {
    if (dataSize <= uint32_t(std::numeric_limits<int32_t>::max()))
        block = ruvo_util_alloc_bin_data(type, subtype, compression, int32_t(dataSize));
}

ruvoBinHeadHolder::ruvoBinHeadHolder(const ruvoBinHead *source) : block(nullptr), useCount(0) {
    if (!source || source->dataSize < 0) return;
    block = ruvo_util_alloc_bin_data(source->type, source->subtype, source->compression, source->dataSize);
    if (block) std::memcpy(block, source, size_t(RUVO_BIN_HEAD_SIZE) + size_t(source->dataSize));
}

ruvoBinHeadHolder::~ruvoBinHeadHolder() { ruvo_util_release_bin_data(block); }

ruvoBinHeadSp::ruvoBinHeadSp(ruvoBinHeadHolder *holder) : m_holder(holder) {
    if (m_holder) m_holder->useCount.fetch_add(1, std::memory_order_relaxed);
}

ruvoBinHeadSp::ruvoBinHeadSp(const ruvoBinHeadSp &other) : ruvoBinHeadSp(other.m_holder) {}

ruvoBinHeadSp &ruvoBinHeadSp::operator=(const ruvoBinHeadSp &other) {
    if (this == &other || m_holder == other.m_holder) return *this;
    // Count the new holder first: other may be owned by what our own holder
    // keeps alive.
    ruvoBinHeadHolder *next = other.m_holder;
    if (next) next->useCount.fetch_add(1, std::memory_order_relaxed);
    release();
    m_holder = next;
    return *this;
}

ruvoBinHeadSp::~ruvoBinHeadSp() { release(); }

void ruvoBinHeadSp::release() {
    if (!m_holder) return;
    // The last owner must see every write the others made to the block
    // before it frees it: release on the way down, acquire for the delete.
    if (m_holder->useCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) delete m_holder;
    m_holder = nullptr;
}

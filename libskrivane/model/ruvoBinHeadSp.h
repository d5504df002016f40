// One platform binary block shared by several owners (camera images passed
// from a capture thread to panels and recognisers), freed with its last
// owner.
#pragma once
#include <atomic>
#include <cstdint>

#include "ruvo_util.h"

// The shared block and the number of handles that share it.
class ruvoBinHeadHolder {
  public:
    // A new zero-filled block; block is null when it cannot be allocated.
    ruvoBinHeadHolder(uint8_t type, uint8_t subtype, uint8_t compression, uint32_t dataSize);
    // A copy of source's header and data in a block of its own; null block
    // when source is null or the copy cannot be allocated.
    explicit ruvoBinHeadHolder(const ruvoBinHead *source);
    ~ruvoBinHeadHolder();
    ruvoBinHeadHolder(const ruvoBinHeadHolder &) = delete;
    ruvoBinHeadHolder &operator=(const ruvoBinHeadHolder &) = delete;

    ruvoBinHead *block;
    // Handles may be copied and released in different threads, so the count
    // is atomic. A holder starts at 0; the last handle to let go deletes it.
    std::atomic<int32_t> useCount;
};

// A counted handle on a holder. Handles sharing one holder may live in
// different threads; one handle object itself is not for concurrent use.
class ruvoBinHeadSp {
  public:
    ruvoBinHeadSp() : m_holder(nullptr) {}
    // Shares holder (may be null) and counts it up.
    explicit ruvoBinHeadSp(ruvoBinHeadHolder *holder);
    ruvoBinHeadSp(const ruvoBinHeadSp &other);
    // Lets go of the own holder, then shares other's; self-assignment
    // changes nothing.
    ruvoBinHeadSp &operator=(const ruvoBinHeadSp &other);
    virtual ~ruvoBinHeadSp();

    // Counts the holder down, deleting it (and its block) when no handle is
    // left; the handle is empty afterwards. Nothing for an empty handle.
    void release();
    // The holder (its block is holder->block), or null.
    ruvoBinHeadHolder *get() const { return m_holder; }
    bool isSet() const { return m_holder != nullptr; }

  private:
    ruvoBinHeadHolder *m_holder;
};

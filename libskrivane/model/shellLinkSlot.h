// Where the shell registers one of its links (see shellViews.h and its
// siblings): the registered link, or the do-nothing one while none is.
// The slot is read from every thread (marking runs, relayed commands) and
// set only when the engine is loaded and unloaded. Its pointer is
// constant-initialised, so a registration made while the library's static
// objects are built is never overwritten by the slot's own start.
#pragma once

#include <atomic>

template <class Link>
class shellLinkSlot {
  public:
    static Link &current() {
        static Link none;
        Link *link = slot().load(std::memory_order_acquire);
        return link ? *link : none;
    }
    static void set(Link *link) { slot().store(link, std::memory_order_release); }

  private:
    static std::atomic<Link *> &slot() {
        static std::atomic<Link *> registered{nullptr};
        return registered;
    }
};

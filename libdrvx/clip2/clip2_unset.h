// Vectors whose new elements of a plain type are left unset on resize.
#ifndef DRVX_CLIP2_UNSET_H
#define DRVX_CLIP2_UNSET_H

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace drvxclip2 {

// An allocator whose vectors leave new elements of a plain type unset on
// resize: buffers that are written whole before they are read need no
// zeroing each time a larger set comes.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U> &) noexcept {}
    template <typename U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

// The same for elements whose default constructor sets them to zero (pairs
// of points and numbers), where the buffer is written whole, as bytes,
// before it is read: its new elements are not built at all.
template <typename T>
struct UnbuiltAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnbuiltAllocator<U>;
    };
    UnbuiltAllocator() = default;
    template <typename U>
    UnbuiltAllocator(const UnbuiltAllocator<U> &) noexcept {}
    template <typename U>
    void construct(U *) noexcept {
        static_assert(std::is_trivially_destructible<U>::value, "only for plain data");
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using UnbuiltVector = std::vector<T, UnbuiltAllocator<T>>;

}  // namespace drvxclip2

#endif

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
// zeroing each time a larger set comes. Without kBuild, new elements are
// not built at all, for elements whose default constructor sets them to
// zero (pairs of points and numbers) in buffers written whole, as bytes,
// before they are read.
template <typename T, bool kBuild = true>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U, kBuild>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U, kBuild> &) noexcept {}
    template <typename U>
    void construct(U *p) noexcept {
        if constexpr (kBuild)
            ::new (static_cast<void *>(p)) U;
        else
            static_assert(std::is_trivially_destructible<U>::value, "only for plain data");
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

template <typename T>
using UnbuiltVector = std::vector<T, UnsetAllocator<T, false>>;

}  // namespace drvxclip2

#endif

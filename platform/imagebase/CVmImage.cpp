#include "CVmImage.h"

#include <cstdlib>
#include <new>

namespace {

BYTE* ZeroedBytes(std::size_t size)
{
    void* p = std::calloc(size > 0 ? size : 1, 1);
    if (!p) {
        throw std::bad_alloc();
    }
    return static_cast<BYTE*>(p);
}

BYTE* UnsetBytes(std::size_t size)
{
    void* p = std::malloc(size > 0 ? size : 1);
    if (!p) {
        throw std::bad_alloc();
    }
    return static_cast<BYTE*>(p);
}

}  // namespace

void CVmImage::FreeBytes::operator()(BYTE* p) const noexcept
{
    std::free(p);
}

CVmImage::CVmImage(std::size_t size) : data_(ZeroedBytes(size)), size_(size) {}

CVmImage::CVmImage(std::size_t size, Unset) : data_(UnsetBytes(size)), size_(size) {}

CVmImage::~CVmImage() = default;

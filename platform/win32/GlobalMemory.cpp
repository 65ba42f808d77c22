#include "GlobalMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

// A block is a small header followed by the bytes handed out.
struct HGLOBAL__ {
    std::size_t size;
    int locks;
};

namespace {

constexpr std::size_t kHeader = (sizeof(HGLOBAL__) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                alignof(std::max_align_t);

unsigned char* Bytes(HGLOBAL mem)
{
    return reinterpret_cast<unsigned char*>(mem) + kHeader;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t size)
{
    if (size > static_cast<std::size_t>(-1) - kHeader) {
        return nullptr;
    }
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, kHeader + size) : std::malloc(kHeader + size);
    if (!raw) {
        return nullptr;
    }
    HGLOBAL mem = new (raw) HGLOBAL__{size, 0};
    return mem;
}

void* GlobalLock(HGLOBAL mem)
{
    if (!mem) {
        return nullptr;
    }
    ++mem->locks;
    return Bytes(mem);
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    if (!mem || mem->locks <= 0) {
        return FALSE;
    }
    --mem->locks;
    return mem->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    if (mem) {
        mem->~HGLOBAL__();
        std::free(mem);
    }
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL mem)
{
    return mem ? mem->size : 0;
}

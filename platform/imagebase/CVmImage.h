// The pixel store of an image: one contiguous block of bytes that lives as
// long as the store. Addresses handed out stay valid until the store is
// destroyed, so a caller may keep a row address while it walks the row.
// Locks are counted for the callers that pair them, but never needed: the
// store does not page.
#pragma once

#include "CObject.h"
#include "Win32Types.h"

#include <cstddef>
#include <memory>

// Lock token handed out by GetImageAdr: 1 when a lock was taken, else 0.
using VMLOCK = int;

class CVmImage : public CObject {
public:
    // A zero-filled store of size bytes. Throws std::bad_alloc when the
    // memory cannot be had.
    explicit CVmImage(std::size_t size);
    // A store of size bytes whose contents are not set, for a caller that
    // writes every byte before anything reads one (a file reader).
    struct Unset {};
    CVmImage(std::size_t size, Unset);
    ~CVmImage() override;
    CVmImage(const CVmImage&) = delete;
    CVmImage& operator=(const CVmImage&) = delete;

    std::size_t GetSize() const { return size_; }

    // Address of the byte at offset. A row of the image is contiguous from
    // there. With keepLocked a lock is counted and *lock says so.
    BYTE* GetImageAdr(std::size_t offset, int read = 1, int keepLocked = 0, VMLOCK* lock = nullptr)
    {
        (void)read;
        if (keepLocked) {
            ++locks_;
        }
        if (lock) {
            *lock = keepLocked ? 1 : 0;
        }
        return data_.get() + offset;
    }
    const BYTE* GetImageAdr(std::size_t offset) const { return data_.get() + offset; }

    void Unlock(VMLOCK lock)
    {
        if (lock && locks_ > 0) {
            --locks_;
        }
    }
    void UnlockAll() { locks_ = 0; }
    int GetLockCount() const { return locks_; }

private:
    // The pixels come from calloc: a large store is then mapped zero pages,
    // paid for when first written, not cleared byte by byte beforehand.
    struct FreeBytes {
        void operator()(BYTE* p) const noexcept;
    };
    std::unique_ptr<BYTE, FreeBytes> data_;
    std::size_t size_;
    int locks_ = 0;
};

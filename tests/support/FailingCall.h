// One system call of the atomic writes (FileCalls.h) failing while an
// object lives: the n-th call (from 0) of a kind fails with an errno value,
// as a full disk (ENOSPC), a read-only disk (EROFS) or a failing disk (EIO)
// would make it fail; with onward, that call and every later one of the
// kind fail (a disk that keeps failing). The calls of each kind are counted.
#pragma once

#include "FileCalls.h"

#include <array>
#include <cerrno>
#include <string>

class FailingCall {
public:
    using Call = file_calls::Call;
    static constexpr std::array<Call, file_calls::kCallKinds> kAll = {
        Call::kCreate, Call::kWrite, Call::kSync, Call::kSyncFolder, Call::kRename,
        Call::kRemove, Call::kOpen,  Call::kLock, Call::kClose,      Call::kChmod};

    // Every call of the kind fails.
    static constexpr int kEvery = -2;

    // n == -1: none fails, the calls are only counted.
    FailingCall(Call kind, int n, int error = EIO, bool onward = false)
        : kind_(kind), n_(n), error_(error), onward_(onward)
    {
        file_calls::SetFault([this](Call call) {
            ++counts_[static_cast<std::size_t>(call)];
            if (call != kind_) {
                return 0;
            }
            const int index = seen_++;
            if (n_ == kEvery || index == n_ || (onward_ && n_ >= 0 && index > n_)) {
                fired_ = true;
                return error_;
            }
            return 0;
        });
    }
    ~FailingCall() { file_calls::SetFault(nullptr); }
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;

    // Whether the call failed (the kind was called n + 1 times at least).
    bool Fired() const { return fired_; }
    int Count(Call call) const { return counts_[static_cast<std::size_t>(call)]; }

    static std::string Name(Call call)
    {
        switch (call) {
        case Call::kCreate: return "create";
        case Call::kWrite: return "write";
        case Call::kSync: return "fsync";
        case Call::kSyncFolder: return "fsync of a folder";
        case Call::kRename: return "rename";
        case Call::kRemove: return "unlink";
        case Call::kOpen: return "open";
        case Call::kLock: return "flock";
        case Call::kClose: return "close";
        case Call::kChmod: return "fchmod";
        }
        return "?";
    }

private:
    Call kind_;
    int n_;
    int error_;
    bool onward_;
    int seen_ = 0;
    bool fired_ = false;
    std::array<int, file_calls::kCallKinds> counts_{};
};

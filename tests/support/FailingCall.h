// One system call of the atomic writes (FileCalls.h) failing while an
// object lives: the n-th call (from 0) of a kind fails with an errno value,
// as a full disk (ENOSPC), a read-only disk (EROFS) or a failing disk (EIO)
// would make it fail; the calls of each kind are counted.
#pragma once

#include "FileCalls.h"

#include <array>
#include <cerrno>
#include <string>

class FailingCall {
public:
    using Call = file_calls::Call;
    static constexpr std::array<Call, 6> kAll = {Call::kCreate, Call::kWrite,  Call::kSync,
                                                 Call::kSyncFolder, Call::kRename, Call::kRemove};

    // Every call of the kind fails.
    static constexpr int kEvery = -2;

    // n == -1: none fails, the calls are only counted.
    FailingCall(Call kind, int n, int error = EIO) : kind_(kind), n_(n), error_(error)
    {
        file_calls::SetFault([this](Call call) {
            ++counts_[static_cast<std::size_t>(call)];
            if (call != kind_) {
                return 0;
            }
            const int index = seen_++;
            if (n_ == kEvery || index == n_) {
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
        case Call::kLock: return "flock";
        }
        return "?";
    }

private:
    Call kind_;
    int n_;
    int error_;
    int seen_ = 0;
    bool fired_ = false;
    std::array<int, 7> counts_{};
};

// The chain's second-search step (as the wizard runs it) in a child process
// that is killed at a step of the save's commit or after a delay: shared by
// the kill test and the measuring tool of the save.
#pragma once

#include "AtomicGroup.h"
#include "SearchChainRunner.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fixtures {

// killAt >= 0: the child kills itself before that step of the commit
// (CAtomicGroup::SetStepHook); a positive delay: this process kills it then.
// The child's wait status (it exits 0 when the step succeeded).
inline int RunKilledSecondSearch(SearchChain& chain, int killAt, std::chrono::microseconds delay)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        if (killAt >= 0) {
            CAtomicGroup::SetStepHook([killAt](int step) {
                if (step == killAt) {
                    ::raise(SIGKILL);
                }
            });
        }
        ::_exit(chain.DoSecondSearchStep() ? 0 : 1);
    }
    if (delay.count() > 0) {
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

}  // namespace fixtures

// The chain's second-search step (as the wizard runs it) in a child process
// that is killed at a step of the save's commit or after a delay: shared by
// the kill test and the measuring tool of the save.
#pragma once

#include "AtomicGroup.h"
#include "ChildProcess.h"
#include "SearchChainRunner.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace fixtures {

// killAt >= 0: the child kills itself before that step of the commit
// (CAtomicGroup::SetStepHook); a positive delay: this process kills it then.
// The child's wait status (it exits 0 when the step succeeded); -1 (neither
// an exit nor a signal) when it did not end within a generous bound and
// was killed for it.
inline int RunKilledSecondSearch(SearchChain& chain, int killAt, std::chrono::microseconds delay)
{
    ChildProcess child = ChildProcess::Fork([&] {
        if (killAt >= 0) {
            CAtomicGroup::SetStepHook([killAt](int step) {
                if (step == killAt) {
                    ::raise(SIGKILL);
                }
            });
        }
        return chain.DoSecondSearchStep() ? 0 : 1;
    });
    if (!child.Started()) {
        return -1;
    }
    if (delay.count() > 0) {
        // The moment of the kill is what is being tried, not a wait.
        std::this_thread::sleep_for(delay);
        return child.Kill().value_or(-1);
    }
    return child.Wait().value_or(-1);
}

}  // namespace fixtures

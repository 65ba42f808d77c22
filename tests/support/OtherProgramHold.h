// Another program holding a folder as a program that has a project open
// holds it (an exclusive flock on the folder, FolderHold.h), stood in for
// by a child process of the test: held from the constructor until Release
// or the object's end, however the test ends (the object's end kills and
// reaps the child; the kernel kills it when the test process dies). In
// its plain form the child makes only system calls, so it is safe to fork
// from a test process that runs threads; a test may give the child's hold
// itself (Body).
#pragma once

#include "ChildProcess.h"

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <unistd.h>

class OtherProgramHold {
public:
    // What the child does: takes its hold, then calls ready with 'h' when
    // it holds the folder (anything else when it does not); ready returns
    // when the child is to let go.
    using Body = std::function<void(const std::function<void(char state)>& ready)>;

    // A plain exclusive flock on the folder.
    explicit OtherProgramHold(const std::string& folder)
        : OtherProgramHold([path = folder.c_str()](const std::function<void(char)>& ready) {
              const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
              ready(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'h' : 'n');
          })
    {
    }
    explicit OtherProgramHold(const Body& body)
    {
        if (!ready_.Made() || !go_.Made()) {
            return;
        }
        child_ = ChildProcess::Fork([&] {
            ready_.CloseReadEnd();
            go_.CloseWriteEnd();
            body([this](char state) {
                (void)!::write(ready_.WriteEnd(), &state, 1);
                char c = 0;
                (void)!::read(go_.ReadEnd(), &c, 1);
            });
            ::_exit(0);  // no stdio of a copy of a process with threads
            return 0;
        });
        ready_.CloseWriteEnd();
        go_.CloseReadEnd();
        char state = 0;
        held_ = child_.Started() && ready_.ReadByte(state) && state == 'h';
    }
    ~OtherProgramHold() { Release(); }
    OtherProgramHold(const OtherProgramHold&) = delete;
    OtherProgramHold& operator=(const OtherProgramHold&) = delete;

    // Whether the child holds the folder.
    bool Held() const { return held_; }
    // The other program lets the folder go and ends (waited for with a
    // bound). Told by a byte, so that the copies of this end that later
    // children took with them do not keep it waiting.
    void Release()
    {
        if (child_.Running()) {
            (void)go_.WriteByte('g');
        }
        go_.CloseWriteEnd();
        child_.Wait();
    }
    // The other program dies (a kill -9) without letting go itself.
    void Kill() { child_.Kill(); }

private:
    Pipe ready_;
    Pipe go_;
    ChildProcess child_;
    bool held_ = false;
};

// Another program holding a folder as a program that has a project open
// holds it (an exclusive flock on the folder, FolderHold.h), stood in for
// by a child process of the test: held from the constructor until Release
// or the object's end, however the test ends (the child also ends when the
// test process dies: its pipe closes). The child makes only system calls,
// so it is safe to fork from a test process that runs threads.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class OtherProgramHold {
public:
    explicit OtherProgramHold(const std::string& folder)
    {
        int ready[2];
        int go[2];
        if (::pipe(ready) != 0) {
            return;
        }
        if (::pipe(go) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char state = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'h' : 'n';
            (void)!::write(ready[1], &state, 1);
            char c = 0;
            (void)!::read(go[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        if (pid_ < 0) {
            ::close(ready[0]);
            ::close(go[1]);
            return;
        }
        char state = 0;
        held_ = ::read(ready[0], &state, 1) == 1 && state == 'h';
        ::close(ready[0]);
        go_ = go[1];
    }
    ~OtherProgramHold() { Release(); }
    OtherProgramHold(const OtherProgramHold&) = delete;
    OtherProgramHold& operator=(const OtherProgramHold&) = delete;

    // Whether the child holds the folder.
    bool Held() const { return held_; }
    // The other program lets the folder go and ends.
    void Release()
    {
        if (go_ >= 0) {
            ::close(go_);
            go_ = -1;
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

// A process that a test starts, ended on every path the test can take.
//
// A test may leave at any line: a failed ASSERT returns from it, an
// exception or a crash ends it, ctest kills the test program when its
// timeout runs out. A child that outlives its test holds files, locks and
// the output pipe ctest reads, so the run waits on it. Hence:
// - the object's end kills (SIGKILL) and reaps a child that still runs;
// - the kernel kills the child when the thread that started it ends
//   (PR_SET_PDEATHSIG), so a test program killed from outside takes its
//   children with it (start children from the test's own thread);
// - every wait has a bound, and a wait that runs out kills the child.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

class ChildProcess {
public:
    // Long enough for a copy of a test program to start and run a road of
    // the program on a loaded machine under the sanitizers.
    static constexpr std::chrono::milliseconds kGenerous {std::chrono::minutes(5)};

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}
    ChildProcess& operator=(ChildProcess&& other) noexcept
    {
        if (this != &other) {
            Kill();
            pid_ = std::exchange(other.pid_, -1);
            status_ = other.status_;
        }
        return *this;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    // Runs body in a copy of this process (fork); the child ends with
    // body's value at once (_exit: no exit handlers, no buffers of the
    // parent written twice), and with 127 when body throws. Not started
    // (Started() false) when the system refuses a process.
    static ChildProcess Fork(const std::function<int()>& body)
    {
        std::fflush(nullptr);
        const pid_t parent = ::getpid();
        ChildProcess child;
        child.pid_ = ::fork();
        if (child.pid_ == 0) {
            DieWithParent(parent);
            int code = 127;
            try {
                code = body();
            } catch (...) {
            }
            std::fflush(nullptr);
            ::_exit(code);
        }
        return child;
    }

    // Runs program with args (args[0] included) in the environment env.
    static ChildProcess Run(const std::string& program, std::vector<std::string> args, std::vector<std::string> env)
    {
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::fflush(nullptr);
        const pid_t parent = ::getpid();
        ChildProcess child;
        child.pid_ = ::fork();
        if (child.pid_ == 0) {
            // Between fork and exec only calls that are safe in a copy of a
            // process with threads.
            DieWithParent(parent);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        return child;
    }

    // Runs a shell's command line (sh -c) in this process's environment with
    // the variables added. The command is one simple command (redirections
    // allowed) that the shell replaces itself with (exec), so that the
    // process that is waited for and killed is the command itself.
    static ChildProcess Shell(const std::string& command, const std::vector<std::string>& variables = {})
    {
        return Run("/bin/sh", {"/bin/sh", "-c", "exec " + command}, EnvironmentWith(variables));
    }

    // This process's environment with the variables set (NAME=value): one
    // given here takes the place of one of the same name.
    static std::vector<std::string> EnvironmentWith(const std::vector<std::string>& variables)
    {
        const auto name = [](const std::string& v) { return v.substr(0, v.find('=')); };
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (std::none_of(variables.begin(), variables.end(),
                             [&](const std::string& v) { return name(v) == name(entry); })) {
                env.push_back(entry);
            }
        }
        env.insert(env.end(), variables.begin(), variables.end());
        return env;
    }

    bool Started() const { return pid_ > 0 || status_.has_value(); }
    pid_t Pid() const { return pid_; }
    // Whether the child has not ended (reaping it when it has).
    bool Running() { return pid_ > 0 && !Reap(WNOHANG); }

    // Waits until the child ends, at most bound: its wait status, or none
    // when it still runs then (it is killed, and the test fails on the
    // empty status it gets).
    std::optional<int> Wait(std::chrono::milliseconds bound = kGenerous)
    {
        if (pid_ <= 0) {
            return status_;
        }
        if (!WaitUntilEnded(bound)) {
            Kill();
            return std::nullopt;
        }
        Reap(0);
        return status_;
    }

    // Kills and reaps the child if it still runs; its wait status.
    std::optional<int> Kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap(0);
        }
        return status_;
    }

    // Whether a wait status is a plain exit with code 0.
    static bool Succeeded(const std::optional<int>& status)
    {
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }
    static bool Killed(const std::optional<int>& status) { return status && WIFSIGNALED(*status); }

private:
    static void DieWithParent(pid_t parent)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);  // the parent went before the line above
        }
    }

    // True when the child was reaped (its status kept).
    bool Reap(int flags)
    {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(pid_, &status, flags);
        } while (done < 0 && errno == EINTR);
        if (done == pid_) {
            status_ = status;
            pid_ = -1;
            return true;
        }
        if (done < 0) {
            pid_ = -1;  // not ours to wait for any more
            return true;
        }
        return false;
    }

    // Blocks until the child has ended (not reaped) or bound runs out.
    bool WaitUntilEnded(std::chrono::milliseconds bound)
    {
        const auto until = std::chrono::steady_clock::now() + bound;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (fd >= 0) {
            bool ended = false;
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                pollfd p {fd, POLLIN, 0};
                const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
                if (n > 0) {
                    ended = true;
                    break;
                }
                if (n == 0 || errno != EINTR) {
                    break;
                }
            }
            ::close(fd);
            return ended;
        }
        // Without pidfd: look again every few milliseconds.
        while (std::chrono::steady_clock::now() < until) {
            siginfo_t info {};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
                return true;
            }
            ::usleep(5000);
        }
        return false;
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A pipe between a test and its child: each end closes with the object.
// The parent closes the end it does not use once the child runs, so that a
// read sees the end of the data (rather than waiting) when the child has
// gone.
class Pipe {
public:
    Pipe() { made_ = ::pipe2(fd_, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        CloseReadEnd();
        CloseWriteEnd();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Made() const { return made_; }
    int ReadEnd() const { return fd_[0]; }
    int WriteEnd() const { return fd_[1]; }
    void CloseReadEnd() { Close(fd_[0]); }
    void CloseWriteEnd() { Close(fd_[1]); }

    // Reads one byte, waiting at most bound for it: false when none comes
    // (every write end closed, or the bound run out).
    bool ReadByte(char& c, std::chrono::milliseconds bound = ChildProcess::kGenerous) const
    {
        const auto until = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p {fd_[0], POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (n > 0) {
                ssize_t got;
                do {
                    got = ::read(fd_[0], &c, 1);
                } while (got < 0 && errno == EINTR);
                return got == 1;
            }
            if (n == 0 || errno != EINTR) {
                return false;
            }
        }
    }
    // Writes one byte; whether it went. A reader that has gone (a child
    // that died) makes it false, and raises no SIGPIPE that would end the
    // test program.
    bool WriteByte(char c) const
    {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
        sigset_t old;
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
        ssize_t put;
        do {
            put = ::write(fd_[1], &c, 1);
        } while (put < 0 && errno == EINTR);
        if (put < 0 && errno == EPIPE && !wasPending) {
            const timespec none {0, 0};
            while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return put == 1;
    }

private:
    static void Close(int& fd)
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    int fd_[2] = {-1, -1};
    bool made_ = false;
};

// A process that the code under test started on its own (detached, so not
// a child of the test), known by its id: waited for with a bound, and
// killed when the object goes if it still runs. It is held by a process
// file descriptor, so a later process that takes the same id is never
// touched.
class OutsideProcess {
public:
    explicit OutsideProcess(pid_t pid) : fd_(pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1) {}
    ~OutsideProcess()
    {
        if (fd_ >= 0) {
            if (!Ended(std::chrono::milliseconds(0))) {
                ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
            }
            ::close(fd_);
        }
    }
    OutsideProcess(const OutsideProcess&) = delete;
    OutsideProcess& operator=(const OutsideProcess&) = delete;

    // Whether the process was there when the object was made (or had
    // ended already: then it cannot be told apart from none).
    bool Known() const { return fd_ >= 0; }
    // Whether it has ended, waiting at most bound for it.
    bool Ended(std::chrono::milliseconds bound)
    {
        if (fd_ < 0) {
            return true;
        }
        pollfd p {fd_, POLLIN, 0};
        int n;
        do {
            n = ::poll(&p, 1, static_cast<int>(bound.count()));
        } while (n < 0 && errno == EINTR);
        return n > 0;
    }

private:
    int fd_;
};

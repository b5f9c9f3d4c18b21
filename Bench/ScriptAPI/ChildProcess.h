#pragma once

// A side of a race played in a child process of its own, its plain result brought back through a
// pipe: every side starts from the same process, whatever another did to the heap, the threads or
// the resident pages. Started sides run at once; `Finish` waits for each.
#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>

namespace Quorin::Bench
{
template <typename Outcome>
class ChildProcess
{
    static_assert(std::is_trivially_copyable_v<Outcome>);

public:
    template <typename Play>
    explicit ChildProcess(Play&& play)
    {
        int ends[2];
        if (pipe(ends))
            return;
        iChild = fork();
        if (iChild == 0)
        {
            close(ends[0]);
            const Outcome played = play();
            const bool written = write(ends[1], &played, sizeof played) == ssize_t(sizeof played);
            _exit(written ? 0 : 1);
        }
        close(ends[1]);
        iPipe = ends[0];
    }
    ~ChildProcess() { Finish(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's result; a value-initialised one when it did not write it.
    Outcome Finish()
    {
        if (iPipe >= 0)
        {
            if (iChild <= 0 || read(iPipe, &oOutcome, sizeof oOutcome) != ssize_t(sizeof oOutcome))
                oOutcome = Outcome();
            close(iPipe);
            iPipe = -1;
        }
        if (iChild > 0)
            waitpid(iChild, nullptr, 0);
        iChild = -1;
        return oOutcome;
    }

private:
    pid_t iChild = -1;
    int iPipe = -1;
    Outcome oOutcome{};
};

// `play` in a child process, waited for.
template <typename Outcome, typename Play>
Outcome PlayInChild(Play&& play)
{
    return ChildProcess<Outcome>(play).Finish();
}
}

#pragma once

#include "Tests/Support/FreePort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Quorin::Testing
{
// A peer program the network tests talk to (a Python server, `openssl s_server`), started with its
// output read through a pipe until it prints its ready line, and killed when the object dies.
class PeerProcess
{
public:
    // Runs `arguments` in `folder` (empty: this one); waits until a line of its output begins with
    // `readyPrefix`, whose rest is kept as `ReadyText`.
    PeerProcess(const std::vector<std::string>& arguments, const std::string& readyPrefix, const std::string& folder = "")
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // A test program started as a peer runs the test its filter names, whatever shard started it.
        std::vector<char*> environment;
        for (char** variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "GTEST_TOTAL_SHARDS=", 19) != 0 && std::strncmp(*variable, "GTEST_SHARD_", 12) != 0)
                environment.push_back(*variable);
        environment.push_back(nullptr);
        const bool spawned = posix_spawnp(&iProcess, argv[0], &actions, nullptr, argv.data(), environment.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        iOutput = pipeEnds[0];
        if (!spawned)
        {
            iProcess = -1;
            return;
        }
        bReady = WaitForLine(readyPrefix, std::chrono::seconds(20));
    }
    ~PeerProcess()
    {
        if (iProcess > 0)
        {
            kill(iProcess, SIGKILL);
            waitpid(iProcess, nullptr, 0);
        }
        if (iOutput >= 0)
            close(iOutput);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool IsReady() const { return bReady; }
    const std::string& ReadyText() const { return sReadyText; }

    // A port no one listens on right now, for a peer that must be told its port.
    static int FreePort() { return FreeLoopbackPort(); }

    // Reads the peer's output until a line begins with `prefix` (its rest kept as `ReadyText`);
    // lines read past it wait for the next call.
    bool WaitForLine(const std::string& prefix, std::chrono::milliseconds wait)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        std::string& pending = sPending;
        for (size_t end; (end = pending.find('\n')) != std::string::npos;)
        {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind(prefix, 0) == 0)
            {
                sReadyText = line.substr(prefix.size());
                return true;
            }
        }
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd entry{iOutput, POLLIN, 0};
            if (poll(&entry, 1, int(std::min<long long>(100, wait.count()))) <= 0)
                continue;
            char bytes[256];
            const ssize_t count = read(iOutput, bytes, sizeof bytes);
            if (count <= 0)
                return false;
            pending.append(bytes, size_t(count));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;)
            {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0)
                {
                    sReadyText = line.substr(prefix.size());
                    return true;
                }
            }
        }
        return false;
    }

    // Kills the peer now, as a crash would.
    void Kill()
    {
        if (iProcess > 0)
        {
            kill(iProcess, SIGKILL);
            waitpid(iProcess, nullptr, 0);
            iProcess = -1;
        }
    }

private:
    std::string sPending;
    pid_t iProcess = -1;
    int iOutput = -1;
    bool bReady = false;
    std::string sReadyText;
};
}

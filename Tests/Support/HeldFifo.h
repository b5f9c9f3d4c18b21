#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorin::EngineCore::Testing
{
// A FIFO made at `path`, for code that must refuse it rather than wait for a writer. Should a reader
// wait in its open all the same, the FIFO's write end is opened once `deadline` has passed, and again
// until the watch ends, so that the reader, and the test waiting on it, go on; `Finish` then tells.
// A file already at `path` is replaced in one step: a reader never finds the path missing in between.
class HeldFifo
{
public:
    explicit HeldFifo(std::string path, std::chrono::milliseconds deadline = std::chrono::seconds(10)) : sPath(std::move(path))
    {
        std::filesystem::create_directories(std::filesystem::path(sPath).parent_path());
        const std::string made = sPath + ".fifo";
        EXPECT_EQ(::mkfifo(made.c_str(), 0600), 0) << made;
        EXPECT_EQ(::rename(made.c_str(), sPath.c_str()), 0) << sPath;
        oReleaser = std::thread([this, deadline] {
            std::unique_lock<std::mutex> lock(oMutex);
            const auto finished = [this] { return bFinished; };
            if (oChanged.wait_for(lock, deadline, finished))
                return;
            while (!oChanged.wait_for(lock, std::chrono::milliseconds(1), finished))
            {
                const int writer = ::open(sPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                {
                    bReleased = true;
                    ::close(writer);
                }
            }
        });
    }
    ~HeldFifo() { Finish(); }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

    // Ends the watch; true when a reader had to be let go.
    bool Finish()
    {
        {
            const std::lock_guard<std::mutex> lock(oMutex);
            bFinished = true;
        }
        oChanged.notify_all();
        if (oReleaser.joinable())
            oReleaser.join();
        return bReleased;
    }

private:
    std::string sPath;
    std::mutex oMutex;
    std::condition_variable oChanged;
    bool bFinished = false;
    bool bReleased = false;
    std::thread oReleaser;
};
}

#pragma once

#include <unistd.h>

namespace Quorin::EngineCore
{
// An open POSIX descriptor, closed when replaced or at the end of its scope.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor = -1) : iDescriptor(descriptor) {}
    ~FileDescriptor() { Reset(-1); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    void Reset(int descriptor)
    {
        if (iDescriptor >= 0)
            ::close(iDescriptor);
        iDescriptor = descriptor;
    }
    [[nodiscard]] int Get() const { return iDescriptor; }
    // Hands the descriptor over to the caller, who closes it.
    int Release()
    {
        const int descriptor = iDescriptor;
        iDescriptor = -1;
        return descriptor;
    }

private:
    int iDescriptor;
};
}

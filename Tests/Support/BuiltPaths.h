#pragma once

#include <string>

#include <limits.h>
#include <unistd.h>

namespace Quorin::Testing
{
// The build passes paths into the source and build trees relative to the test program's own folder, so
// that a test compiles to the same bytes in every clone and a shared compiler cache answers them all.
inline std::string BesideTestProgram(const char* relative)
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder(self, length > 0 ? static_cast<size_t>(length) : 0);
    const size_t slash = folder.rfind('/');
    folder.resize(slash == std::string::npos ? 0 : slash + 1);
    return (folder.empty() ? std::string("./") : folder) + relative;
}
} // namespace Quorin::Testing

// Runs a fuzz target over files, the way libFuzzer runs it over a corpus, in builds without libFuzzer:
// the tests replay each target's seed corpus under the sanitizers, so that a reader that regresses on a
// known input fails the test run.  usage: <program> <file or folder>...
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{
bool ReadWhole(const char* path, std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    bytes.clear();
    uint8_t block[4096];
    size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + count);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

// Each input gets a buffer of exactly its size, so the address sanitizer sees a read one byte past it.
bool Run(const char* path, unsigned& count)
{
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes))
    {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
    if (!copy)
        return false;
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(copy, bytes.size());
    std::free(copy);
    ++count;
    return true;
}

bool RunPath(const char* path, unsigned& count)
{
    struct stat status;
    if (::stat(path, &status) != 0)
    {
        std::fprintf(stderr, "no such input %s\n", path);
        return false;
    }
    if (!S_ISDIR(status.st_mode))
        return Run(path, count);
    dirent** entries = nullptr;
    const int found = ::scandir(path, &entries, nullptr, alphasort);
    if (found < 0)
        return false;
    bool ran = true;
    for (int i = 0; i < found; ++i)
    {
        if (entries[i]->d_name[0] != '.')
        {
            char child[4096];
            std::snprintf(child, sizeof child, "%s/%s", path, entries[i]->d_name);
            ran = RunPath(child, count) && ran;
        }
        std::free(entries[i]);
    }
    std::free(entries);
    return ran;
}
}

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    unsigned count = 0;
    bool ran = true;
    for (int i = 1; i < argc; ++i)
        ran = RunPath(argv[i], count) && ran;
    // The empty input, which every target must take as well.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(""), 0);
    std::printf("%u inputs replayed\n", count);
    return ran ? 0 : 1;
}

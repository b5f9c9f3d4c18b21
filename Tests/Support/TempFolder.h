/*
 * Gives a test its own directory on disk: the constructor makes it, paths and files are built
 * below it, and the destructor deletes the tree. Copying is disabled because two objects with one
 * path would both remove it.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Quorin::Testing
{
// A fresh folder under /tmp, removed with everything in it when the object dies.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/quorin-test-XXXXXX";
        const char* created = mkdtemp(pattern);
        EXPECT_NE(created, nullptr);
        sPath = created ? created : "";
    }
    ~TempFolder()
    {
        // The overload with an error code reports a failed removal there, where the other would
        // throw out of a destructor.
        std::error_code error;
        std::filesystem::remove_all(sPath, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return sPath; }
    // `relative` under the folder.
    std::string operator/(const std::string& relative) const { return sPath + "/" + relative; }

    // Writes `bytes` to `relative`, creating its folders.
    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        const std::string path = *this / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A file that cannot be opened reads as an empty string, just as an empty file does.
    static std::string Read(const std::string& path)
    {
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

private:
    std::string sPath;
};
}

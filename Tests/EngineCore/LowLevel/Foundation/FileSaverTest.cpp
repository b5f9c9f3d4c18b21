/*
 * Checks that a save either replaces a file whole or reports failure with the old file intact, for
 * one-call saves, for streams and for File objects opened for saving. The tests work in temporary
 * folders of their own, save, then compare the result, the bytes under the name and the list of
 * names in the folder, where a leftover work file would show up. Failures are provoked through
 * FileSaver's static fault hook, so one injected fault has to end before the next begins.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "Tests/Support/HeldFifo.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::TempFolder;

// One step of the next saves fails with one errno.
struct InjectedFault
{
    // Step and error go into the statics before the hook is installed, so the hook can't read
    // values left by an earlier fault. The lambda captures nothing and reads those statics, so two
    // faults alive at once would share them, and the first to end would remove the hook for both.
    InjectedFault(FileSaver::Step step, int error)
    {
        eStep = step;
        iError = error;
        FileSaver::SetFaultHook([](FileSaver::Step seen) { return seen == eStep ? iError : 0; });
    }
    ~InjectedFault() { FileSaver::SetFaultHook(nullptr); }
    static inline FileSaver::Step eStep;
    static inline int iError;
};

struct FaultCase
{
    const char* pName;
    FileSaver::Step eStep;
    int iError;
};
// Both loops over this table demand the old bytes afterwards, so a step belongs here only if its
// failure must leave the old file in place. The folder flush is tested on its own.
constexpr FaultCase kFaults[] = {
    {"full disk", FileSaver::Step::kWrite, ENOSPC},
    {"short write", FileSaver::Step::kWrite, EIO},
    {"failed flush", FileSaver::Step::kFlush, EIO},
    {"failed rename", FileSaver::Step::kRename, EXDEV},
};

// Directory iteration promises no order, so callers compare the whole list only where one name is
// expected and otherwise just count.
std::vector<std::string> Names(const TempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(FileSaverTest, ASaveReplacesTheFileWholeAndAppendsKeepTheOldBytes)
{
    TempFolder folder;
    const std::string path = folder.Write("save.bin", "old bytes");
    ASSERT_TRUE(FileSaver::Save(path.c_str(), "new", 3));
    EXPECT_EQ(TempFolder::Read(path), "new");
    ASSERT_TRUE(FileSaver::Save(path.c_str(), " more", 5, true));
    EXPECT_EQ(TempFolder::Read(path), "new more");
    // Appending zero bytes to a name that doesn't exist yet still succeeds and creates an empty
    // file.
    ASSERT_TRUE(FileSaver::Save((folder / "fresh.bin").c_str(), "", 0, true));
    EXPECT_EQ(TempFolder::Read(folder / "fresh.bin"), "");
    EXPECT_EQ(Names(folder).size(), 2u);
    EXPECT_FALSE(FileSaver::Save((folder / "missing/x.bin").c_str(), "x", 1));
    EXPECT_FALSE(FileSaver::CanSave((folder / "missing/x.bin").c_str()));
    EXPECT_FALSE(FileSaver::CanSave(folder.Path().c_str()));
    EXPECT_TRUE(FileSaver::CanSave(path.c_str()));
}

// A save replaces what holds the name; an append must read it first, and what is not a regular file
// is refused at once rather than waited on (a FIFO) or read without end (a device).
TEST(FileSaverTest, AnAppendOntoAFifoIsRefusedAtOnceAndASaveReplacesIt)
{
    for (const bool append : {true, false})
    {
        SCOPED_TRACE(append);
        TempFolder folder;
        const std::string path = folder / "save.bin";
        Testing::HeldFifo fifo(path);
        // Cleared so that a value left by the setup can't pass for the save's own, and copied
        // right after the call because the later checks may overwrite it.
        errno = 0;
        const bool saved = FileSaver::Save(path.c_str(), "new", 3, append);
        const int error = errno;
        EXPECT_FALSE(fifo.Finish()) << "the save waited for a writer";
        EXPECT_EQ(saved, !append);
        if (append)
        {
            EXPECT_EQ(error, EINVAL);
            EXPECT_TRUE(std::filesystem::is_fifo(path));
            EXPECT_EQ(Names(folder), std::vector<std::string>{"save.bin"});
        }
        else
        {
            EXPECT_EQ(TempFolder::Read(path), "new");
        }
    }
}

// A stream's bytes wait in a work file beside the target: committed, they become the file whole;
// abandoned (or left open at its end), the old file stays and no work file is left.
TEST(FileSaverTest, AStreamBecomesTheFileOnlyWhenCommitted)
{
    TempFolder folder;
    const std::string path = folder.Write("stream.bin", "old bytes");
    {
        // Left open on purpose: the end of the block runs the destructor, which has to drop the
        // work file without a commit.
        FileSaver::Stream stream;
        ASSERT_TRUE(stream.Begin(path.c_str()));
        ASSERT_TRUE(stream.Write("part", 4));
        EXPECT_EQ(stream.GetSize(), 4u);
        EXPECT_EQ(Names(folder).size(), 2u);
        EXPECT_EQ(TempFolder::Read(path), "old bytes");
    }
    EXPECT_EQ(Names(folder), std::vector<std::string>{"stream.bin"});

    FileSaver::Stream stream;
    ASSERT_TRUE(stream.Begin(path.c_str()));
    ASSERT_TRUE(stream.Write("new ", 4) && stream.Write("whole", 5));
    ASSERT_TRUE(stream.Commit());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(TempFolder::Read(path), "new whole");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"stream.bin"});
    // After a commit the stream is closed, so another write or commit fails. The same object can
    // still begin again, even after a Begin that failed.
    EXPECT_FALSE(stream.Write("x", 1));
    EXPECT_FALSE(stream.Commit());
    EXPECT_FALSE(stream.Begin((folder / "missing/x.bin").c_str()));

    ASSERT_TRUE(stream.Begin(path.c_str()));
    stream.Abandon();
    EXPECT_EQ(TempFolder::Read(path), "new whole");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"stream.bin"});
}

TEST(FileSaverTest, AFailureAtAnyStepKeepsTheOldBytesAndIsReported)
{
    for (const FaultCase& test : kFaults)
        for (const bool append : {false, true})
        {
            TempFolder folder;
            const std::string path = folder.Write("save.bin", "old bytes");
            InjectedFault fault(test.eStep, test.iError);
            errno = 0;
            EXPECT_FALSE(FileSaver::Save(path.c_str(), "new bytes that replace them", 27, append)) << test.pName;
            EXPECT_EQ(errno, test.iError) << test.pName;
            EXPECT_EQ(TempFolder::Read(path), "old bytes") << test.pName;
            // No work file is left behind.
            EXPECT_EQ(Names(folder), std::vector<std::string>{"save.bin"}) << test.pName;
        }
}

TEST(FileSaverTest, AFolderThatCannotBeFlushedMakesTheSaveAFailure)
{
    TempFolder folder;
    const std::string path = folder.Write("save.bin", "old");
    InjectedFault fault(FileSaver::Step::kFolderFlush, EIO);
    // The bytes aren't compared here, unlike in the tests over kFaults: the caller must hear of
    // the failure and no work file may remain.
    EXPECT_FALSE(FileSaver::Save(path.c_str(), "new", 3));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"save.bin"});
}

TEST(FileSaverTest, AFileSavedUnderAFaultReportsFailureAndKeepsTheOldFile)
{
    for (const FaultCase& test : kFaults)
    {
        TempFolder folder;
        const std::string path = folder.Write("saved.bin", "old bytes");
        Testing::LogRecorder log;
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        file << uint32(0x64636261);
        {
            // The fault starts after the data has gone into the File, so even a write fault has to
            // surface through Close. The block ends the fault before the file is read back.
            InjectedFault fault(test.eStep, test.iError);
            EXPECT_FALSE(file.Close()) << test.pName;
        }
        EXPECT_EQ(TempFolder::Read(path), "old bytes") << test.pName;
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Could not write file '" + path + "': " + std::strerror(test.iError)}) << test.pName;
    }
}
}
}

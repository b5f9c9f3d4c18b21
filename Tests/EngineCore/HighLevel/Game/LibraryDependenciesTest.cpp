/*
 * Feeds LibraryDependencies::Read the bytes of a real 64-bit ELF plug-in built beside the test
 * program, then copies of them that are patched, cut short or marked for another machine. Library
 * loads the file and finds its dynamic section, and the tests take their patch and cut positions
 * from those offsets. Changes go into copies, so the offsets keep fitting the bytes they were read
 * from.
 */
#include "EngineCore/HighLevel/Game/LibraryDependencies.h"

#include "Tests/Support/PluginSigning.h"
#include "Tests/Support/BuiltPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
// The test plug-in as the linker made it, with where its dynamic section and string table lie.
struct Library
{
    Library() : sBytes(Testing::ReadWholeFile(Quorin::Testing::BesideTestProgram(QUORIN_SIGNED_TEST_PLUGIN)))
    {
        std::memcpy(&oHeader, sBytes.data(), sizeof oHeader);
        for (uint16 i = 0; i < oHeader.e_phnum; ++i)
        {
            Elf64_Phdr segment;
            std::memcpy(&segment, sBytes.data() + oHeader.e_phoff + i * sizeof segment, sizeof segment);
            if (segment.p_type == PT_DYNAMIC)
                iDynamic = segment.p_offset;
        }
    }

    bool Read(const std::string& bytes, LibraryDependencies& dependencies) const
    {
        return dependencies.Read(reinterpret_cast<const uint8*>(bytes.data()), bytes.size());
    }

    // The caller keeps the index within the dynamic section by stopping at DT_NULL or at the entry
    // it looks for. Copying the bytes out avoids reading an Elf64_Dyn through a pointer into a
    // character buffer.
    Elf64_Dyn EntryAt(uint64 index) const
    {
        Elf64_Dyn entry;
        std::memcpy(&entry, sBytes.data() + iDynamic + index * sizeof entry, sizeof entry);
        return entry;
    }

    std::string sBytes;
    Elf64_Ehdr oHeader{};
    uint64 iDynamic = 0;
};

TEST(LibraryDependencies, ListsTheLibrariesALibraryAsksFor)
{
    const Library library;
    LibraryDependencies dependencies;
    ASSERT_TRUE(library.Read(library.sBytes, dependencies));
    EXPECT_NE(dependencies.aNeeded.Find(String("libc.so.6")), kNotFound);
    EXPECT_FALSE(dependencies.bHasSearchPath);
}

TEST(LibraryDependencies, ASearchPathOfItsOwnIsSeen)
{
    const Library library;
    LibraryDependencies plain;
    ASSERT_TRUE(library.Read(library.sBytes, plain));
    // The first needed library's entry turned into a run path.
    std::string bytes = library.sBytes;
    for (uint64 i = 0;; ++i)
        if (library.EntryAt(i).d_tag == DT_NEEDED)
        {
            // Only the tag changes; the entry's value stays an offset into the string table, so
            // the library's name now reads as a run path. That is why one needed library fewer is
            // expected below.
            const Elf64_Sxword tag = DT_RUNPATH;
            std::memcpy(bytes.data() + library.iDynamic + i * sizeof(Elf64_Dyn), &tag, sizeof tag);
            break;
        }
    LibraryDependencies patched;
    ASSERT_TRUE(library.Read(bytes, patched));
    EXPECT_TRUE(patched.bHasSearchPath);
    EXPECT_EQ(patched.aNeeded.GetCount() + 1, plain.aNeeded.GetCount());
}

TEST(LibraryDependencies, BytesCutShortOrForAnotherMachineAreRefused)
{
    const Library library;
    uint64 tableOffset = 0;
    for (uint64 i = 0; library.EntryAt(i).d_tag != DT_NULL; ++i)
        if (library.EntryAt(i).d_tag == DT_STRTAB)
            tableOffset = library.EntryAt(i).d_un.d_ptr;
    ASSERT_NE(tableOffset, 0u);
    struct Case
    {
        const char* pName;
        uint64 iSize;
    };
    // Apart from the empty case, each size ends inside the part it names: the header keeps 63 of
    // its 64 bytes, the dynamic section keeps one entry and so no DT_NULL, and the string table
    // keeps one byte, too few for a library name.
    const Case cases[] = {
        {"empty", 0},
        {"header cut", sizeof(Elf64_Ehdr) - 1},
        {"segment table cut", library.oHeader.e_phoff + library.oHeader.e_phnum * sizeof(Elf64_Phdr) - 1},
        {"dynamic section cut", library.iDynamic + sizeof(Elf64_Dyn)},
        {"string table cut", tableOffset + 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        LibraryDependencies dependencies;
        EXPECT_FALSE(library.Read(library.sBytes.substr(0, test.iSize), dependencies));
        EXPECT_EQ(dependencies.aNeeded.GetCount(), 0u);
    }
    std::string other = library.sBytes;
    const uint16 machine = EM_ARM;
    std::memcpy(other.data() + offsetof(Elf64_Ehdr, e_machine), &machine, sizeof machine);
    LibraryDependencies dependencies;
    EXPECT_FALSE(library.Read(other, dependencies));
}
}
}

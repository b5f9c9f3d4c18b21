/*
 * Parses an ELF shared object held in memory and lists the libraries its dynamic section names.
 * Read() checks the header, finds the dynamic segment, collects name offsets from its entries and
 * then resolves them in the string table. Offsets and counts come from the file itself, so each
 * range is checked against the buffer size before it is read.
 */
#include "EngineCore/HighLevel/Game/LibraryDependencies.h"

#include <cstring>
#include <elf.h>

namespace Quorin::EngineCore
{
namespace
{
#if defined(__x86_64__)
constexpr uint16 kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16 kMachine = EM_AARCH64;
#else
#error "No ELF machine known for this architecture"
#endif

// Whether `count` records of `size` bytes from `offset` lie inside `total` bytes.
bool Fits(uint64 offset, uint64 count, uint64 size, uint64 total)
{
    // Subtracting and dividing, rather than multiplying, keeps huge values from wrapping. Three
    // 56-byte records at offset 64 fit in 232 bytes (168 / 56 = 3) but not in 231.
    return offset <= total && count <= (total - offset) / size;
}

template <typename T>
T ReadAt(const uint8* data, uint64 offset)
{
    // Copied out because a file offset need not be aligned for T.
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

// The file offset of a virtual address, through the loadable segment holding it.
bool ToFileOffset(const uint8* data, const Elf64_Ehdr& header, uint64 address, uint64& offset)
{
    for (uint16 i = 0; i < header.e_phnum; ++i)
    {
        const auto segment = ReadAt<Elf64_Phdr>(data, header.e_phoff + uint64(i) * sizeof(Elf64_Phdr));
        // Bounded by the size in the file, not in memory: the zero-filled tail of a segment has no
        // bytes to read. With p_vaddr 0x1000 and p_offset 0x400, address 0x1010 gives 0x410.
        if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz)
        {
            offset = segment.p_offset + (address - segment.p_vaddr);
            return true;
        }
    }
    return false;
}
}

bool LibraryDependencies::Read(const uint8* data, uint64 size)
{
    aNeeded.RemoveAll();
    bHasSearchPath = false;
    if (!data || size < sizeof(Elf64_Ehdr))
        return false;
    const auto header = ReadAt<Elf64_Ehdr>(data, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_type != ET_DYN || header.e_machine != kMachine || header.e_phentsize != sizeof(Elf64_Phdr) ||
        !Fits(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), size))
        return false;

    uint64 dynamicOffset = 0, dynamicCount = 0;
    bool dynamicFound = false;
    for (uint16 i = 0; i < header.e_phnum && !dynamicFound; ++i)
    {
        const auto segment = ReadAt<Elf64_Phdr>(data, header.e_phoff + uint64(i) * sizeof(Elf64_Phdr));
        // The loop condition stops at the first match, so the offset and count kept are those of
        // that segment.
        dynamicFound = segment.p_type == PT_DYNAMIC;
        dynamicOffset = segment.p_offset;
        dynamicCount = segment.p_filesz / sizeof(Elf64_Dyn);
    }
    if (!dynamicFound || !Fits(dynamicOffset, dynamicCount, sizeof(Elf64_Dyn), size))
        return false;

    uint64 tableAddress = 0, tableSize = 0;
    bool tableFound = false;
    Array<uint64> names;
    for (uint64 i = 0; i < dynamicCount; ++i)
    {
        const auto entry = ReadAt<Elf64_Dyn>(data, dynamicOffset + i * sizeof(Elf64_Dyn));
        if (entry.d_tag == DT_NULL)
            break;
        // Only the offset is kept for now, as the string table's entry may come after the names
        // that use it.
        if (entry.d_tag == DT_NEEDED && names.Add(entry.d_un.d_val) == kNotFound)
            return false;
        bHasSearchPath = bHasSearchPath || entry.d_tag == DT_RPATH || entry.d_tag == DT_RUNPATH;
        if (entry.d_tag == DT_STRTAB)
        {
            tableAddress = entry.d_un.d_ptr;
            tableFound = true;
        }
        if (entry.d_tag == DT_STRSZ)
            tableSize = entry.d_un.d_val;
    }
    // A library that needs nothing is valid even without a string table.
    if (names.GetCount() == 0)
        return true;
    uint64 tableOffset = 0;
    if (!tableFound || !ToFileOffset(data, header, tableAddress, tableOffset) || !Fits(tableOffset, tableSize, 1, size))
        return false;
    const char* table = reinterpret_cast<const char*>(data + tableOffset);
    for (uint64 name : names)
    {
        // The terminator has to lie inside the table, so a name can't run on into the bytes behind
        // it.
        const void* end = name < tableSize ? std::memchr(table + name, 0, size_t(tableSize - name)) : nullptr;
        if (!end || aNeeded.AddEmpty() == kNotFound)
        {
            aNeeded.RemoveAll();
            return false;
        }
        aNeeded.GetLast().AddData(uint32(static_cast<const char*>(end) - (table + name)), table + name);
    }
    return true;
}
}

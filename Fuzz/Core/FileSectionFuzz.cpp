/*
 * Runs a small program taken from the input against a File that serves the remaining bytes, mixing
 * typed reads, strings, compressed and raw buffers, and nested sections. The cursor must stay
 * within the data after every step. Open sections are counted, so a close runs only when one is
 * open, and those left over are closed at the end.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "Fuzz/Core/ServedBytes.h"

#include <cstdlib>
#include <vector>

namespace
{
using Quorin::uint16;
using Quorin::uint32;
using Quorin::uint8;
using Quorin::int16;
using Quorin::EngineCore::Buffer;
using Quorin::EngineCore::File;
using Quorin::EngineCore::String;
using Quorin::Fuzzing::ServedBytes;

void CheckCursor(const File& file)
{
    if (file.GetCursor() > file.GetDataSize())
        std::abort();
}
}

// Input: one byte giving the length of the reader's program, the program (one byte per step, some
// steps take the next byte as their argument), then the file's bytes. The program's first byte also
// picks the mode: binary or text, with or without delimiters.
extern "C" int LLVMFuzzerTestOneInput(const uint8* pData, size_t size)
{
    if (size < 2)
        return 0;
    // Clamped to the bytes present. With 10 bytes of input, a first byte of 4 leaves 5 bytes for
    // the file, and 200 becomes 9 and leaves the file empty.
    const uint32 programSize = pData[0] < size - 1 ? pData[0] : uint32(size - 1);
    const uint8* program = pData + 1;
    ServedBytes source{pData + 1 + programSize, uint32(size - 1 - programSize)};

    const uint8 mode = programSize ? program[0] : 0;
    File file;
    File::SetOpenFileCallback(&ServedBytes::Serve, &source);
    const bool opened = file.OpenForLoad("fuzz", !(mode & 1), (mode & 2) ? " ,\n" : nullptr, (mode & 4) != 0);
    // The callback holds a pointer to the local source, so it is cleared once the file has opened.
    File::SetOpenFileCallback(nullptr, nullptr);
    if (!opened)
        std::abort();

    uint32 openSections = 0;
    for (uint32 step = 1; step < programSize; ++step)
    {
        // Only a peek, 0 at the program's end. Steps that use it skip it with their own ++step;
        // for the others the same byte is the next step.
        const uint8 argument = step + 1 < programSize ? program[step + 1] : 0;
        switch (program[step] % 12)
        {
        case 0: {
            uint32 value;
            file >> value;
            break;
        }
        case 1: {
            uint16 value;
            file >> value;
            break;
        }
        case 2: {
            int16 value;
            file >> value;
            break;
        }
        case 3: {
            uint8 value;
            file >> value;
            break;
        }
        case 4: {
            char value;
            file >> value;
            break;
        }
        case 5: {
            float value;
            file >> value;
            break;
        }
        case 6: {
            String value;
            // An argument of 0 passes kNotFound as the limit; others give 16 to 4080.
            file.ReadString(value, argument ? argument * 16u : Quorin::kNotFound);
            ++step;
            break;
        }
        case 7:
            file.BeginReadSection();
            ++openSections;
            break;
        case 8:
            if (openSections)
            {
                file.EndReadSection();
                --openSections;
            }
            break;
        case 9: {
            // Exact-size destinations: an inflate that writes past its room trips the sanitizer.
            std::vector<uint8> destination(argument * 64u + 1);
            // May stay empty, but if filled it must hold exactly the reported length.
            Buffer copy;
            uint32 length = 0;
            file.ReadCompressedBuffer(destination.data(), 1, uint32(destination.size()), &length, &copy);
            if (copy.GetDataSize() && copy.GetDataSize() != length)
                std::abort();
            ++step;
            break;
        }
        case 10: {
            std::vector<uint8> destination(argument + 1u);
            if (file.ReadBuffer(destination.data(), 1, uint32(destination.size())) > destination.size())
                std::abort();
            ++step;
            break;
        }
        case 11:
            // Walks the innermost section's children the way resource readers do.
            if (openSections)
            {
                // Taken before a child opens and changes the current section. The sum is 64-bit:
                // cursor 8 plus size 0xFFFFFFFF would wrap to 7 in 32 bits.
                const Quorin::uint64 end = Quorin::uint64(file.GetCursor()) + file.GetCurrentSectionSize();
                // The guard ends the walk after 64 children even if the cursor stops advancing.
                for (uint32 guard = 0; file.GetCursor() < end && guard < 64; ++guard)
                {
                    file.BeginReadSection();
                    uint32 value;
                    file >> value;
                    file.EndReadSection();
                }
            }
            break;
        }
        CheckCursor(file);
    }
    while (openSections--)
    {
        file.EndReadSection();
        CheckCursor(file);
    }
    return 0;
}

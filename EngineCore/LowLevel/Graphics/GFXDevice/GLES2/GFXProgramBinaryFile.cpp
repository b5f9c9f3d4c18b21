/*
 * Defines how a program binary is laid out, named and checked on disk. Reading tests the size
 * before loading the contents; parsing then tests size, checksum and format in that order, so a
 * caller passes on only a view that got kValid from both. Writing the header is the counterpart of
 * parsing, and both use the same byte order and checksum.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramBinaryFile.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"

#include <cstdio>
#include <sys/stat.h>

namespace Quorin::EngineCore
{
namespace
{
// Built from single bytes, so host byte order and alignment do not matter: 01 02 00 00 reads as
// 513.
uint32 ReadWord(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24; }

void WriteWord(uint8* bytes, uint32 value)
{
    for (uint32 i = 0; i < 4; ++i)
        bytes[i] = uint8(value >> (8 * i));
}

GFXProgramBinaryFile::Check CheckSize(uint64 size)
{
    // A file of exactly 8 bytes is refused as well, since it would hold no binary; 9 bytes is the
    // smallest accepted size. This test also keeps the subtraction below from wrapping.
    if (size <= GFXProgramBinaryFile::kHeaderSize)
        return GFXProgramBinaryFile::kTooShort;
    return size - GFXProgramBinaryFile::kHeaderSize > GFXProgramBinaryFile::kMaxBinarySize ? GFXProgramBinaryFile::kTooLarge
                                                                                           : GFXProgramBinaryFile::kValid;
}
}

void GFXProgramBinaryFile::FormatFileName(const uint128& linkedKey, uint32 family, String& name)
{
    uint32 major = 0, minor = 0, patch = 0;
    // An unknown version names the file 0.0.0.
    (void)System::GetOSVersion(major, minor, patch);
    const char letter = GFXProgramKeys::GetKindLetter(family);
    const uint32* words = linkedKey.aWords;
    // Each key is printed high word first: words 1, 2, 3, 4 with letter G end the name in
    // "G0000000200000001V.G0000000400000003F.lpo".
    name.Format("%u.%u.%u.%s.%c%08x%08xV.%c%08x%08xF.lpo", major, minor, patch, System::GetBuildStamp(), letter, words[1], words[0], letter, words[3],
                words[2]);
}

GFXProgramBinaryFile::Check GFXProgramBinaryFile::Parse(const uint8* bytes, uint64 size, const uint32* formats, uint32 formatCount, View& view)
{
    if (const Check sized = CheckSize(size); sized != kValid)
        return sized;
    const uint32 binarySize = uint32(size - kHeaderSize);
    // The checksum covers the binary alone; a damaged format word is caught only if it is missing
    // from the driver's list.
    if (Crc32::Compute(binarySize, bytes + kHeaderSize, 0) != ReadWord(bytes))
        return kCrcMismatch;
    const uint32 format = ReadWord(bytes + 4);
    bool known = false;
    for (uint32 i = 0; i < formatCount && !known; ++i)
        known = formats[i] == format;
    if (!known)
        return kUnknownFormat;
    view = {format, bytes + kHeaderSize, binarySize};
    return kValid;
}

const char* GFXProgramBinaryFile::DescribeCheck(Check check)
{
    // Indexed by the enum's value, so the texts must keep the order of Check.
    static constexpr const char* kTexts[] = {"valid", "unreadable", "too short", "too large", "CRC mismatch", "format unknown to the driver"};
    return check <= kUnknownFormat ? kTexts[check] : "unknown";
}

void GFXProgramBinaryFile::WriteHeader(uint8* file, uint32 binarySize, uint32 format)
{
    WriteWord(file, Crc32::Compute(binarySize, file + kHeaderSize, 0));
    WriteWord(file + 4, format);
}

GFXProgramBinaryFile::Check GFXProgramBinaryFile::Read(const char* path, Buffer& bytes)
{
    // The cache folder lies in the data folder: a FIFO put there must not hold the frame.
    std::FILE* file = FileUtils::OpenRegularStream(path);
    if (!file)
        return kUnreadable;
    struct stat status = {};
    // The open stream is examined, not the path, so the size belongs to the very file that is
    // read.
    Check check = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) ? CheckSize(uint64(status.st_size)) : kUnreadable;
    // The loaded size is compared with the one checked before, which catches a file that grew or
    // shrank in between.
    if (check == kValid && !(bytes.LoadFromFileHandle(file) && bytes.GetDataSize() == uint64(status.st_size)))
        check = kUnreadable;
    std::fclose(file);
    return check;
}
}

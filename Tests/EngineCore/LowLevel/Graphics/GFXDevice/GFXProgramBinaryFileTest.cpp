/*
 * Checks the file format that caches a linked program: an 8-byte header, with a CRC of the binary
 * and then the driver's format word, followed by the binary itself. Parse is fed byte vectors
 * built by MakeFile and then damaged, while Read is fed real paths in a temporary folder. The two
 * split the work: Read judges whether a path can be read and its size, Parse judges the CRC and
 * the format. The last test covers the file name, which is built from the system version, the
 * build stamp and the two program keys.
 */
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramBinaryFile.h"
#include "Tests/Support/HeldFifo.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::EngineCore::ProgramBinaryFileTests
{
namespace
{
using BinaryFile = GFXProgramBinaryFile;
constexpr uint32 kFormats[] = {0x8741, 0x1234};

// The binary must be in place before WriteHeader runs: it gets only the start of the file and a
// size, so it takes the CRC from the bytes behind the header.
std::vector<uint8> MakeFile(const std::vector<uint8>& binary, uint32 format)
{
    std::vector<uint8> file(BinaryFile::kHeaderSize);
    file.insert(file.end(), binary.begin(), binary.end());
    BinaryFile::WriteHeader(file.data(), uint32(binary.size()), format);
    return file;
}

BinaryFile::Check Parse(const std::vector<uint8>& file, BinaryFile::View& view) { return BinaryFile::Parse(file.data(), file.size(), kFormats, 2, view); }

TEST(GFXProgramBinaryFile, TheHeaderHoldsTheCrcOfTheBinaryAndTheFormatLittleEndian)
{
    const std::vector<uint8> binary = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const std::vector<uint8> file = MakeFile(binary, 0x1234);
    // The CRC-32 check value of "123456789".
    EXPECT_EQ(file[0] | file[1] << 8 | file[2] << 16 | uint32(file[3]) << 24, 0xCBF43926u);
    EXPECT_EQ((std::vector<uint8>(file.begin() + 4, file.begin() + 8)), (std::vector<uint8>{0x34, 0x12, 0, 0}));
    BinaryFile::View view = {};
    ASSERT_EQ(Parse(file, view), BinaryFile::kValid);
    EXPECT_EQ(view.iFormat, 0x1234u);
    // The view points into the file's own bytes, so it is good only while that vector lives
    // unchanged.
    EXPECT_EQ(view.pBinary, file.data() + 8);
    EXPECT_EQ(view.iBinarySize, 9u);
}

// Every cut and flip of a file is refused before the driver could see it.
TEST(GFXProgramBinaryFile, CutsAndFlipsAreRefused)
{
    // The file is 308 bytes long, 8 of header and 300 of binary. Cutting it to 150 leaves 142
    // binary bytes under a CRC taken over 300.
    std::vector<uint8> binary(300);
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = uint8(i * 7 + 3);
    const std::vector<uint8> good = MakeFile(binary, 0x8741);
    struct Case
    {
        const char* pName;
        std::vector<uint8> aBytes;
        BinaryFile::Check eExpected;
    };
    const auto cut = [&](size_t size) { return std::vector<uint8>(good.begin(), good.begin() + std::ptrdiff_t(size)); };
    const auto flip = [&](size_t at, uint8 bits)
    {
        std::vector<uint8> bytes = good;
        bytes[at] ^= bits;
        return bytes;
    };
    std::vector<uint8> longer = good;
    longer.push_back(0);
    // The CRC covers the binary but not the format word, so a flip at byte 4 passes the CRC and
    // fails on the format: 0x8741 becomes 0x8740, which is not in kFormats. A header with no
    // binary behind it counts as too short.
    const std::vector<Case> cases = {
        {"empty", {}, BinaryFile::kTooShort},
        {"seven bytes", cut(7), BinaryFile::kTooShort},
        {"header only", cut(8), BinaryFile::kTooShort},
        {"one binary byte", cut(9), BinaryFile::kCrcMismatch},
        {"cut in the middle", cut(150), BinaryFile::kCrcMismatch},
        {"last byte cut", cut(good.size() - 1), BinaryFile::kCrcMismatch},
        {"a byte added", longer, BinaryFile::kCrcMismatch},
        {"first binary bit", flip(8, 0x01), BinaryFile::kCrcMismatch},
        {"last binary bit", flip(good.size() - 1, 0x80), BinaryFile::kCrcMismatch},
        {"crc byte", flip(2, 0x10), BinaryFile::kCrcMismatch},
        {"format word", flip(4, 0x01), BinaryFile::kUnknownFormat},
        {"format high byte", flip(7, 0x40), BinaryFile::kUnknownFormat},
    };
    for (const Case& test : cases)
    {
        BinaryFile::View view = {};
        EXPECT_EQ(Parse(test.aBytes, view), test.eExpected) << test.pName;
    }
    // No format the driver named: nothing is ever handed to it.
    BinaryFile::View view = {};
    EXPECT_EQ(BinaryFile::Parse(good.data(), good.size(), nullptr, 0, view), BinaryFile::kUnknownFormat);
}

TEST(GFXProgramBinaryFile, SizesAreCheckedInSixtyFourBitsBeforeAnythingIsRead)
{
    // Only 8 bytes really exist here, so Parse must refuse the claimed size before it touches the
    // data. Cut to 32 bits, the size 2^32 + 9 would pass for 9, a header and one byte.
    const std::vector<uint8> header(8, 0);
    BinaryFile::View view = {};
    // Sizes that wrap in 32 bits are not taken for small ones.
    for (const uint64 size : {uint64(BinaryFile::kMaxBinarySize) + 9, uint64(1) << 32, (uint64(1) << 32) + 9, ~uint64(0)})
        EXPECT_EQ(BinaryFile::Parse(header.data(), size, kFormats, 2, view), BinaryFile::kTooLarge) << size;

    const Quorin::Testing::TempFolder folder;
    Buffer bytes;
    EXPECT_EQ(BinaryFile::Read((folder / "missing.lpo").c_str(), bytes), BinaryFile::kUnreadable);
    EXPECT_EQ(BinaryFile::Read(folder.Path().c_str(), bytes), BinaryFile::kUnreadable);
    EXPECT_EQ(BinaryFile::Read(folder.Write("short.lpo", "1234567").c_str(), bytes), BinaryFile::kTooShort);
    // A sparse file past the limit is refused from its size alone, without a byte of it allocated.
    const std::string large = folder / "large.lpo";
    // The file is created empty first because resize_file needs an existing one.
    std::FILE* file = std::fopen(large.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    std::filesystem::resize_file(large, BinaryFile::kHeaderSize + uint64(BinaryFile::kMaxBinarySize) + 1);
    EXPECT_EQ(BinaryFile::Read(large.c_str(), bytes), BinaryFile::kTooLarge);
    // The same buffer went through each refusal above, so this also shows that none of them
    // allocated.
    EXPECT_EQ(bytes.GetCapacity(), 0u);
    std::filesystem::resize_file(large, BinaryFile::kHeaderSize + 3);
    // Eleven zero bytes are valid to Read although their CRC word does not match: the content is
    // left to Parse.
    ASSERT_EQ(BinaryFile::Read(large.c_str(), bytes), BinaryFile::kValid);
    EXPECT_EQ(bytes.GetDataSize(), 11u);
}

// A FIFO put in the cache folder would hold the frame that links a program: it is unreadable at
// once, as a device is.
TEST(GFXProgramBinaryFile, WhatIsNotARegularFileIsUnreadableAtOnce)
{
    const Quorin::Testing::TempFolder folder;
    const std::string path = folder / "Shaders/pipe.lpo";
    Testing::HeldFifo fifo(path);
    Buffer bytes;
    EXPECT_EQ(BinaryFile::Read(path.c_str(), bytes), BinaryFile::kUnreadable);
    EXPECT_FALSE(fifo.Finish()) << "the read waited for a writer";
    EXPECT_EQ(BinaryFile::Read("/dev/zero", bytes), BinaryFile::kUnreadable);
    EXPECT_EQ(bytes.GetDataSize(), 0u);
}

TEST(GFXProgramBinaryFile, TheNameCarriesTheSystemVersionTheBuildAndBothKeysWithTheFamily)
{
    uint128 key;
    key.aWords[0] = 0x3;
    key.aWords[1] = 0x0;
    key.aWords[2] = 0x1234;
    key.aWords[3] = 0xa;
    uint32 major = 0, minor = 0, patch = 0;
    (void)System::GetOSVersion(major, minor, patch);
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "%u.%u.%u.%s.", major, minor, patch, System::GetBuildStamp());
    String generic, special;
    BinaryFile::FormatFileName(key, false, generic);
    BinaryFile::FormatFileName(key, true, special);
    // Within each key the high word comes first: words 1 and 0 form the vertex part, words 3 and 2
    // the fragment part.
    EXPECT_EQ(std::string(generic.GetBuffer()), std::string(prefix) + "G0000000000000003V.G0000000a00001234F.lpo");
    EXPECT_EQ(std::string(special.GetBuffer()), std::string(prefix) + "S0000000000000003V.S0000000a00001234F.lpo");
}
}
}

/*
 * Builds packs in memory and gives tests byte-level access to them. PackOptions and PakEntrySpec
 * values feed BuildPack, whose bytes can then be altered with SetUint32 or EditTable and put on
 * disk with WriteFile. MessageCapture gathers what the log reports meanwhile, in one static list
 * shared by all captures.
 */
#pragma once

#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/GeneratedBytes.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Pack/PakWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quorin::EngineCore::Testing
{
using Bytes = std::vector<uint8>;

using Quorin::Testing::TempFolder;

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that can't be opened gives an empty result, the same as an empty file.
inline Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline Bytes ToBytes(const Buffer& buffer) { return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetDataSize()); }

struct PakEntrySpec
{
    std::string sPath;
    Bytes aBytes;
    bool bStore = false;
    // Assigning other flags replaces this default, so kEntryFlagPresent has to be included again
    // where it is still wanted.
    uint16 iFlags = PakFile::kEntryFlagPresent;
};

// The whole pack as bytes, built by the project's writer.
inline Bytes BuildPack(const Tools::PakWriter::Options& options, const std::vector<PakEntrySpec>& entries)
{
    Tools::PakWriter writer(options);
    for (const PakEntrySpec& entry : entries)
    {
        Tools::PakWriter::EntryOptions entryOptions;
        entryOptions.bStore = entry.bStore;
        entryOptions.iFlags = entry.iFlags;
        // EXPECT_TRUE doesn't stop the run: a refused entry fails the test by its path, and the
        // pack is still built from the others.
        EXPECT_TRUE(writer.AddEntry(entry.sPath.c_str(), entry.aBytes.data(), uint32(entry.aBytes.size()), entryOptions)) << entry.sPath;
    }
    Buffer pack;
    EXPECT_TRUE(writer.Build(pack));
    return ToBytes(pack);
}

inline Tools::PakWriter::Options PackOptions(uint8 version, Tools::PakWriter::Compression compression = Tools::PakWriter::Compression::kZlib)
{
    Tools::PakWriter::Options options;
    options.iVersion = version;
    options.eCompression = compression;
    return options;
}

inline uint32 HeaderLength(const Bytes& pack)
{
    return (pack[0] & PakFile::kFlagLongHeader) ? PakFile::kLongHeaderLength : PakFile::kShortHeaderLength;
}

// Little-endian whatever the machine: bytes 78 56 34 12 read as 0x12345678. The caller keeps at +
// 3 inside the bytes.
inline uint32 GetUint32(const Bytes& bytes, size_t at) { return uint32(bytes[at]) | uint32(bytes[at + 1]) << 8 | uint32(bytes[at + 2]) << 16 | uint32(bytes[at + 3]) << 24; }

inline void SetUint32(Bytes& bytes, size_t at, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8(value >> (8 * i));
}

// Unscrambles the pack's table, lets `edit` change it in place and scrambles it again with the same
// key. The key is not recomputed: only packs below version 2 open after such an edit.
inline void EditTable(Bytes& pack, const std::function<void(Bytes& table)>& edit)
{
    const uint32 headerLength = HeaderLength(pack);
    // The table runs from the end of the header to the offset stored at byte 21.
    const uint32 tableEnd = GetUint32(pack, 21);
    Bytes table(pack.begin() + headerLength, pack.begin() + tableEnd);
    // XOR with the four key bytes at 13 to 16 is its own inverse, so the same loop scrambles and
    // unscrambles. The key position counts from the table's start, not the pack's: table byte 5
    // uses pack[14].
    for (size_t i = 0; i < table.size(); ++i)
        table[i] ^= pack[13 + i % 4];
    // The edit must keep the table's size, because the write-back covers table.size() bytes and a
    // longer table would overwrite what follows tableEnd.
    edit(table);
    for (size_t i = 0; i < table.size(); ++i)
        pack[headerLength + i] = table[i] ^ pack[13 + i % 4];
}

// Collects the log's messages while it lives. One at a time.
class MessageCapture
{
public:
    MessageCapture()
    {
        // Messages left by an earlier capture are dropped before the callback can add new ones.
        Messages().clear();
        Log::SetMessageCallback([](uint32, const char* text) { Messages().emplace_back(text); });
    }
    // Clears the callback instead of restoring an earlier one, so captures can't nest. The
    // collected messages stay readable until the next capture starts.
    ~MessageCapture() { Log::SetMessageCallback(nullptr); }
    // A copy's destructor would end the capture while the original still lives.
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
};
}

// qelpack: builds, lists, extracts and verifies packs, and compresses single streams as packs hold them.

#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Common/WriterOutput.h"
#include "Tools/Pack/PakFolder.h"
#include "Tools/Pack/PakWriter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::PakFolder;
using Quorin::Tools::ToolArguments;
using Quorin::Tools::PakWriter;
using Quorin::Tools::WriterOutput;

// Exit statuses: 1 when a pack or file cannot be read, checked or written, 2 when the command line
// is wrong.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Past a few per core, more workers only hold more memory.
constexpr uint32 kMostThreads = 256;
// Build uses this table only to check the name; the numbers are what FindNamed hands back, and the
// codec is then chosen by comparing the name.
constexpr ToolArguments::NamedValue kCodecs[] = {{"zlib", 0}, {"lzma", 1}, {"nrv2b", 2}};

int Usage()
{
    std::fprintf(stderr, "usage:\n"
                         "  qelpack build <folder> <pack.kpk> [--version N] [--compression zlib|lzma|nrv2b] [--store PATTERN]... [--long-header]\n"
                         "                [--threads N]\n"
                         "  qelpack list <pack>\n"
                         "  qelpack extract <pack> <folder>\n"
                         "  qelpack verify <pack>\n"
                         "  qelpack compress zlib|lzma|nrv2b <input> <output>\n"
                         "Versions 0 to 2 are NRV2B packs, 3 and above zlib or LZMA; stored entries (read in ranges) need version 4 or above.\n"
                         "--store repeats; the others are given once. --threads is how many workers compress (0, the default, for one per\n"
                         "core): the pack is the same bytes whatever their number.\n");
    return kExitUsage;
}


// The usage after the line that says which option is refused and why.
int Refuse(const std::string& option, const std::string& value)
{
    // With no reason kept, no parser has looked at the value, so the option is one that Build does
    // not know. This holds only because Build clears the reason before each option.
    if (ToolArguments::GetRefusal().empty())
        std::fprintf(stderr, "qelpack: unknown option '%s'\n", option.c_str());
    else
        std::fprintf(stderr, "qelpack: bad option '%s %s': %s\n", option.c_str(), value.c_str(), ToolArguments::GetRefusal().c_str());
    return Usage();
}

// Shared by List, Extract and Verify. On failure it has already printed the reason, so callers
// just return their status.
bool OpenPack(PakFile& pack, const char* path)
{
    if (!pack.Open(String(path), false, nullptr, String("gam"), 0, nullptr, false))
    {
        std::fprintf(stderr, "qelpack: '%s' is not a pack it can read: %s\n", path, pack.GetOpenFailure().GetBuffer());
        return false;
    }
    // Done only once the pack is open, and before any caller reads entries from it.
    pack.SetReadable(true);
    return true;
}

// The folder is arguments[0] and the pack arguments[1]. All options are read and checked against
// each other before the folder is touched.
int Build(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
        return Usage();
    PakWriter::Options options;
    std::string compression;
    bool versionGiven = false;
    Array<String> storePatterns;
    uint32 threads = 0;
    // One pack has one version and one codec: given twice, the last would win without a word.
    Tools::GivenOnce given;
    // Each branch that takes a value steps i over it, so the loop lands on the next option.
    for (size_t i = 2; i < arguments.size(); ++i)
    {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        ToolArguments::ClearRefusal();
        // Looks ahead with i + 1, as no branch has stepped i yet. --store is left out because it
        // repeats, and a second --long-header changes nothing.
        if ((option == "--version" || option == "--compression" || option == "--threads") && hasValue && !given.Take(option, arguments[i + 1]))
            return Refuse(option, arguments[i + 1]);
        if (option == "--version" && hasValue)
        {
            if (!ToolArguments::ParseNumber(arguments[++i], options.iVersion, uint8(0), uint8(15)))
                return Refuse(option, arguments[i]);
            versionGiven = true;
        }
        else if (option == "--compression" && hasValue)
        {
            uint32 codec = 0;
            // The assignment inside the call keeps the name in compression, for the checks after
            // the loop and for the message.
            if (!ToolArguments::FindNamed(kCodecs, compression = arguments[++i], codec))
                return Refuse(option, compression);
        }
        else if (option == "--store" && hasValue)
        {
            // The reason is recorded first, since the Refuse of this file reads it to tell a bad
            // value from an unknown option.
            if (arguments[++i].empty())
                return ToolArguments::Refuse("a pattern is not empty"), Refuse(option, arguments[i]);
            storePatterns.Add(String(arguments[i].c_str()));
        }
        else if (option == "--threads" && hasValue)
        {
            // 0 is let through and means one worker per core, so it does not stand for "no
            // workers".
            if (!ToolArguments::ParseNumber(arguments[++i], threads, 0u, kMostThreads))
                return Refuse(option, arguments[i]);
        }
        else if (option == "--long-header")
            options.bLongHeader = true;
        else if (option.starts_with("--") && !hasValue)
            return std::fprintf(stderr, "qelpack: option '%s' has no value\n", option.c_str()), Usage();
        else
            return Refuse(option, "");
    }
    // "--compression nrv2b" alone selects version 2, as the default version would contradict it. A
    // version the user gave is left alone, and the next check judges the pair.
    if (compression == "nrv2b" && !versionGiven)
        options.iVersion = 2;
    const bool nrv2b = options.iVersion < PakFile::kFirstZlibLzmaVersion;
    // Refused when exactly one of the two says NRV2B. With "--version 2 --compression zlib", nrv2b
    // is true and the name differs, so the pair is refused; with version 2 and no codec the check
    // is skipped.
    if (!compression.empty() && (compression == "nrv2b") != nrv2b)
    {
        std::fprintf(stderr, "qelpack: version %u packs are %s\n", options.iVersion, nrv2b ? "NRV2B" : "zlib or LZMA");
        return kExitUsage;
    }
    // Without --compression this gives zlib. There is no value for NRV2B here: the version alone
    // selects it.
    options.eCompression = compression == "lzma" ? PakWriter::Compression::kLzma : PakWriter::Compression::kZlib;

    uint32 entries = 0;
    if (!PakFolder::BuildFolder(options, arguments[0].c_str(), storePatterns, arguments[1].c_str(), threads, entries))
        return kExitFailure;
    std::printf("%s: %u entries, version %u\n", arguments[1].c_str(), entries, options.iVersion);
    return 0;
}

int List(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1)
        return Usage();
    PakFile pack;
    if (!OpenPack(pack, arguments[0].c_str()))
        return kExitFailure;
    // The version is asked first: below kFirstZlibLzmaVersion the codec follows from it, and the
    // flags are read only for later packs.
    const char* compression = pack.GetVersion() < PakFile::kFirstZlibLzmaVersion ? "nrv2b"
                              : (pack.GetFlags() & PakFile::kCompressionMask) == PakFile::kCompressionZlib ? "zlib"
                              : (pack.GetFlags() & PakFile::kCompressionMask) == PakFile::kCompressionLzma ? "lzma"
                                                                                                          : "unknown";
    std::printf("version %u, %s, %u entries\n", pack.GetVersion(), compression, pack.GetEntryCount());
    // Pointers into the pack, not copies, so the pack has to stay open and unchanged until the
    // listing is printed.
    std::vector<const PakFile::PakFileEntry*> entries;
    for (uint32 i = 0; i < pack.GetEntryCount(); ++i)
        entries.push_back(&pack.GetEntryAt(i));
    // Sorted by path, so that two packs with the same files list alike whatever order their
    // entries are held in. Only the pointers move.
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->sPath.Compare(b->sPath) < 0; });
    for (const PakFile::PakFileEntry* entry : entries)
        std::printf("%10u %10u %08" PRIx32 " %04x %s\n", entry->iUnpackedSize, entry->iStoredSize, entry->iCrc, entry->iFlags, entry->sPath.GetBuffer());
    return 0;
}

int Extract(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        return Usage();
    PakFile pack;
    // The || stops at a pack that does not open, so no extraction starts from it.
    if (!OpenPack(pack, arguments[0].c_str()) || !PakFolder::Extract(pack, arguments[1].c_str()))
        return kExitFailure;
    return 0;
}

int Verify(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1)
        return Usage();
    // Opened first, so that a file that is no pack is named as one; the checksums say nothing of the
    // streams, so every entry is decoded too.
    PakFile pack;
    if (!OpenPack(pack, arguments[0].c_str()) || !PakFile::VerifyFile(String(arguments[0].c_str()), false, 0, true))
        return kExitFailure;
    // Gathered over the whole loop, not returned at once, so that one run names each entry that
    // cannot be read.
    bool readable = true;
    for (uint32 i = 0; i < pack.GetEntryCount(); ++i)
    {
        // The callback takes the decoded bytes and drops them; returning true asks for more. The
        // point is only whether the entry decodes to its end.
        if (!PakFolder::ReadEntry(pack, pack.GetEntryAt(i), [](const uint8*, uint32) { return true; }))
        {
            std::fprintf(stderr, "qelpack: cannot read entry '%s'\n", pack.GetEntryAt(i).sPath.GetBuffer());
            readable = false;
        }
    }
    if (!readable)
        return kExitFailure;
    std::printf("%s: %u entries verified\n", arguments[0].c_str(), pack.GetEntryCount());
    return 0;
}

// One raw stream, as a pack entry holds it: the decoders' own input.
int Compress(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 3)
        return Usage();
    const std::string& codec = arguments[0];
    // Checked before the input is read, because the lines below treat whatever is neither lzma nor
    // nrv2b as zlib.
    if (codec != "zlib" && codec != "lzma" && codec != "nrv2b")
        return Usage();
    PakWriter::Options options;
    // The version is what separates NRV2B from the others: 2 lies below the first zlib and LZMA
    // version, 6 above it. The codec set next matters only for the latter.
    options.iVersion = codec == "nrv2b" ? 2 : 6;
    options.eCompression = codec == "lzma" ? PakWriter::Compression::kLzma : PakWriter::Compression::kZlib;

    Array<uint8> bytes;
    if (!ToolArguments::ReadFileBytes("qelpack", arguments[1], bytes))
        return kExitFailure;
    // The buffer has the room compression may need, not the final size; produced then tells how
    // much of it is the stream, and only that part is written.
    std::vector<uint8> stream(PakWriter::GetCompressionRoom(bytes.GetCount()));
    uint32 produced = 0;
    if (!PakWriter::CompressStream(options, bytes.GetData(), bytes.GetCount(), stream.data(), produced))
    {
        std::fprintf(stderr, "qelpack: cannot compress '%s'\n", arguments[1].c_str());
        return kExitFailure;
    }
    return WriterOutput::BytesToFile(stream.data(), produced, arguments[2].c_str(), "compressed") ? 0 : kExitFailure;
}
}

int main(int argc, char** argv)
{
    ToolArguments::PrintLogUnder("qelpack");
    Log::MuteMessages();
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    // Drops the program name and the command, so index 0 is the first operand of each command.
    // With argc at 2 the range is empty, and the commands answer with the usage.
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (command == "build")
        return Build(arguments);
    if (command == "list")
        return List(arguments);
    if (command == "extract")
        return Extract(arguments);
    if (command == "verify")
        return Verify(arguments);
    if (command == "compress")
        return Compress(arguments);
    return Usage();
}

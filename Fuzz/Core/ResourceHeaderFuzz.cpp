// Opens arbitrary bytes as a resource file and reads its header the way every kind does, then the
// kind's first section as a list of referenced (kind, name) pairs.

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Fuzz/Core/ServedBytes.h"

#include <cstdlib>
#include <cstring>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Fuzzing::ServedBytes;

// The least that makes Resource concrete: the test calls the header reader directly, so loading
// and saving just return false. Release deletes the object with its last reference, so it must
// live on the heap.
class FuzzResource : public Resource, public TaggedObject<kMemoryTagDebug0>
{
public:
    FuzzResource() : Resource(ResourceKind::kMesh) { SetName("fuzz"); }
    void Release() override
    {
        if (DropReference())
            delete this;
    }
    bool Load() override { return false; }
    bool Reload() override { return false; }
    bool Save(const String&) override { return false; }
};

// Indexed by save format minus one, so format 2 expects "RwI".
constexpr const char* kTags[] = {"RwP", "RwI", "RwX"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    // The comma expression in a static initializer turns the log off once, on the first input.
    static const bool quiet = (Log::SetEnabled(false), true);
    (void)quiet;
    if (size > 0xFFFFFFu)
        return 0;
    ServedBytes source{data, uint32(size)};
    File::SetOpenFileCallback(&ServedBytes::Serve, &source);

    FuzzResource* resource = new (QUORIN_HERE) FuzzResource();
    // A known start value: a refused header must leave the format at 0, which is checked below.
    resource->SetSaveFormat(0);
    // The last input byte doubles as this argument. In an 8-byte input it is also the version
    // byte.
    const uint8 newest = size ? data[size - 1] : 0;
    File file;
    uint8 version = 0xAA;
    const bool read = resource->OpenForLoadAndReadHeader(file, version, newest);
    File::SetOpenFileCallback(nullptr, nullptr);

    if (read)
    {
        // Only a whole, valid header is accepted, and it sets what it says.
        const uint8 format = resource->GetSaveFormat();
        // For example, 03 00 00 00, "RwX", 05 must give format 3, version 5 and cursor 8.
        if (size < 8 || std::memcmp(data, "\x03\x00\x00\x00", 4) != 0 || format < 1 || format > 3 ||
            std::memcmp(data + 4, kTags[format - 1], 3) != 0 || version != data[7] || file.GetCursor() != 8)
            std::abort();
        file.BeginReadSection();
        uint32 count = 0;
        file >> count;
        // The count comes straight from the input, so the loop also stops at 64 pairs or once a
        // read has passed the end.
        for (uint32 i = 0; i < count && i < 64 && !file.HasReadPastEnd(); ++i)
        {
            uint32 type = 0;
            String name;
            file >> type >> name;
        }
        file.EndReadSection();
        if (file.GetCursor() > file.GetDataSize())
            std::abort();
    }
    else if (resource->GetSaveFormat() != 0)
        std::abort();
    resource->Release();
    return 0;
}

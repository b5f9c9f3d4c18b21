#pragma once

#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;
class Object;
class String;

// The stored form of one object: header, placement, model name, controller and attribute sections
// and the resources it holds. Writes the newest version; reads every older one through its gates.
// Every size read is checked against the bytes really there: a damaged record fails with a log line
// and leaves the object empty.
class ObjectRecord
{
public:
    static constexpr uint8 kVersion = 52;
    // The version gates: what a record of each version first holds, or last holds.
    static constexpr uint8 kVersionTypeBits = 8;
    static constexpr uint8 kVersionTransformFlags = 10;
    static constexpr uint8 kLastVersionWithName = 16;
    static constexpr uint8 kLastVersionWithoutParentOptions = 19;
    static constexpr uint8 kVersionActivationDistance = 21;
    static constexpr uint8 kVersionClipInDistance = 22;
    static constexpr uint8 kVersionClipOutDistance = 26;
    static constexpr uint8 kVersionShear = 35;
    static constexpr uint8 kVersionReferencedResources = 44;
    // Resource names of imported content carry this prefix in memory, never in files.
    static constexpr const char* kImportPrefix = "@@ImPOrT@@";

    static bool Save(Object& object, File& file);
    // The file stands right after the opening of the record's section.
    static bool LoadSection(Object& object, File& file);
    static bool Load(Object& object, File& file, uint32 version, uint32 typeFlags, uint32 recordEnd);

    // A u32 count, then a u8 kind and a name per entry, in a section of its own.
    static void WriteReferencedResources(File& file, const Array<ResourceRef>& refs);
    // Appends the entries not there yet; false, with a log line, for a section cut short.
    static bool ReadReferencedResources(File& file, Array<ResourceRef>& refs);
    // Opens the section at the cursor and reads the count it begins with; `end` is where the section
    // ends. False, with a log line naming `what` and the section not left open, when it runs past
    // the data or cannot hold `count` entries of `entrySize` bytes at least.
    static bool BeginCountedSection(File& file, uint32 entrySize, const char* what, uint32& count, uint32& end);
    // Whether the section whose size field is at the cursor lies wholly within `end`.
    [[nodiscard]] static bool IsSectionWithin(const File& file, uint32 end);
    [[nodiscard]] static uint32 GetDataEnd(const File& file);
    static void StripImportPrefix(String& name);
    // Records before version 8 name one kind by number; the type bits it stands for.
    [[nodiscard]] static uint32 ConvertOldKind(uint32 kind);
    // Whether a record of `version` holds a section for the attributes of `kind` (the type bit's
    // position) when its type bits name them.
    [[nodiscard]] static bool HasAttributeSection(uint32 kind, uint32 version);
};
}

/*
 * Turns a resource's name into a file path, opens that file for loading or saving, and reads or
 * writes the tag and version byte ahead of the content. On a load the name is checked first, then
 * the path is built and opened, and only then is the header read; the tag found there becomes the
 * save format that a later save writes back. A save is finished through `CloseSave`, which closes
 * the file and then reports the outcome. The destructor takes the object out of the factory's
 * tables.
 */
#include "EngineCore/LowLevel/Core/Resource.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kHeaderTagLength = 3;
// Save formats 1 to 3.
constexpr const char* kHeaderTags[] = {"RwP", "RwI", "RwX"};
constexpr uint32 kSaveSizeHint = 0x100000;

// 0 when the text is no tag.
uint8 GetSaveFormatOfTag(const String& tag)
{
    // The length is compared first, so `memcmp` reads exactly three characters that the tag has.
    if (tag.GetCharCount() != kHeaderTagLength)
        return 0;
    // The array starts at 0 and the formats at 1: "RwI" sits at index 1 and gives format 2.
    for (uint8 format = 1; format <= 3; ++format)
        if (std::memcmp(tag.GetBuffer(), kHeaderTags[format - 1], kHeaderTagLength) == 0)
            return format;
    return 0;
}
}

Resource::Resource(uint32 type) : iType(type), iSaveFormat(uint8(CoreServices::GetDefaultSaveFormat())) {}

Resource::~Resource()
{
    CoreServices::OnResourceEnded(this);
    // `~ResourceFactory` clears this service, so a resource that outlives the factory leaves the
    // vanished tables alone.
    ResourceFactory* factory = GetFactory();
    if (!factory)
        return;
    // The factory's tables hold plain pointers, so the entry must go before the memory does. A
    // named resource that was never registered, as after a failed load, is simply not found there.
    if (iStateFlags & kStateNamed)
        factory->UnregisterResource(this);
    else
        factory->RemoveTemporaryResource(this);
}

ResourceFactory* Resource::GetFactory() { return CoreServices::GetResourceFactory(); }

const String& Resource::GetDefaultPackPath() { return CoreServices::GetDefaultDataRootPath(); }

bool Resource::TestStateFlags(bool both) const
{
    if (both)
        return (iStateFlags & (kState4 | kState20)) == (kState4 | kState20);
    return (iStateFlags & kState4) != 0;
}

void Resource::BuildFileNames(String& path, const char* extension, bool noOverride) const
{
    if (!extension)
        extension = ResourceFactory::GetTypeExtension(iType);
    const String& overrideRoot = CoreServices::GetOverrideRootPath();
    if (!overrideRoot.IsEmpty() && !noOverride)
    {
        ResourceFactory::BuildNamedFilePath(path, overrideRoot, sName, iType, extension);
        // When neither the disk nor a pak file has the override, `path` is built anew below from
        // the normal root.
        if (FileUtils::FileExists(path) || File::ExistsInPakFiles(path.GetBuffer()))
            return;
    }
    ResourceFactory::BuildNamedFilePath(path, CoreServices::GetRootPath(), sName, iType, extension);
}

void Resource::GetFileName(String& path) const
{
    ResourceFactory::WarnIfUnknownType(iType);
    ResourceFactory::BuildNamedFilePath(path, CoreServices::GetRootPath(), sName, iType, ResourceFactory::GetTypeExtension(iType));
}

bool Resource::IsNameConfined() const
{
    if (FileUtils::IsConfinedPath(sName))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Bad resource file name: '%s'", sName.GetBuffer());
    return false;
}

bool Resource::OpenForLoad(File& file, bool binary, const char* extension, bool noOverride, bool streamed)
{
    if (sName.IsEmpty())
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a resource file with an empty name");
        return false;
    }
    if (!IsNameConfined())
        return false;
    String path;
    BuildFileNames(path, extension, noOverride);
    if (!file.OpenForLoad(path.GetBuffer(), binary, nullptr, true, streamed))
    {
        // The file layer does not open empty files; an empty resource file is no resource, not a fault.
        uint32 size = 0;
        // Silent only when the file exists, its size could be read and that size is 0; any other
        // failure gets the warning.
        if (FileUtils::FileExists(path) && FileUtils::GetFileSizeByPath(path, size) && size == 0)
            return false;
        Log::WarningF(LogCategory::kLoadSave, "Cannot open resource file '%s' for load", path.GetBuffer());
        return false;
    }
    if (file.GetDataSize() == 0)
    {
        file.Close();
        return false;
    }
    return true;
}

bool Resource::ReadHeader(File& file, uint8& version, uint8 newest)
{
    // Cleared up front, so a caller sees 0 after a failed read.
    version = 0;
    String tag;
    file.ReadString(tag, kHeaderTagLength);
    const uint8 format = GetSaveFormatOfTag(tag);
    uint8 read = 0;
    if (format)
        file >> read;
    // A header cut before its version byte is as unusable as a wrong tag.
    if (!format || file.HasReadPastEnd())
    {
        Log::WarningF(LogCategory::kLoadSave, "Trying to load corrupted resource file '%s'", sName.GetBuffer());
        return false;
    }
    // Reached only with a complete header, so a corrupted file leaves the previous save format
    // untouched.
    iSaveFormat = format;
    version = read;
    if (version > newest)
        Log::WarningF(LogCategory::kLoadSave, "Trying to load resource file '%s' which has been saved in a more recent format", sName.GetBuffer());
    return true;
}

bool Resource::OpenForLoadAndReadHeader(File& file, uint8& version, uint8 newest)
{
    return OpenForLoad(file, true, nullptr, false) && ReadHeader(file, version, newest);
}

bool Resource::OpenForSave(File& file, bool binary, const String& path)
{
    if (sName.IsEmpty())
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to save a resource with no file name");
        return false;
    }
    if (!(iStateFlags & kStateSaveable))
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to save a resource that cannot be saved");
        return false;
    }
    String target;
    if (!path.IsEmpty())
        target = path;
    else if (IsNameConfined())
        GetFileName(target);
    else
        return false;
    return file.OpenForSave(target.GetBuffer(), binary, kSaveSizeHint);
}

bool Resource::CloseSave(File& file, bool named)
{
    // Closed first so that the notification receives the real result; it is called even when
    // closing failed, and an answer of 0 also fails the save.
    const bool saved = file.Close();
    return OnSaveEnd(named, saved) != 0 && saved;
}

bool Resource::OpenForSaveAndWriteHeader(File& file, uint8 version, const String& path)
{
    if (!OpenForSave(file, true, path))
        return false;
    // Format 2 picks index 1, "RwI"; a value outside 1 to 3, such as 0, falls back to "RwX".
    const char* tag = iSaveFormat >= 1 && iSaveFormat <= 3 ? kHeaderTags[iSaveFormat - 1] : kHeaderTags[2];
    file << kHeaderTagLength;
    file.WriteBuffer(tag, kHeaderTagLength, 1);
    file << version;
    return true;
}
}

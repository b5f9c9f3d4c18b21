/*
 * Creates, loads, finds and counts the shared resources of each kind, and turns names into file
 * paths with the help of one table of folders and extensions. `GetResource` searches the name
 * table and the temporary list first and otherwise goes through `LoadResource`, which creates the
 * object, loads it and enters it under its name. Both tables hold plain pointers without a
 * reference of their own: a resource lives by its callers' references, and its destructor removes
 * the entry. Only the pending list holds references, until background work is done.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
// The texture row uses all ten slots. Shorter lists leave null pointers behind their last
// extension, so a lookup has to test a slot before using it.
constexpr uint32 kMaxExtensions = 10;
// Kinds 0 and 7 carry it, and numbers outside the table get it too; the real orders run from 0 to
// 22, each used once.
constexpr uint32 kNoPreloadOrder = 255;

// A row's position is its kind number, so rows cannot be reordered or dropped: row 5 is the
// scripts, with "lua" and "lub".
struct TypeInfo
{
    const char* pFolder;
    uint32 iPreloadOrder;
    // The first names the kind's files.
    const char* aExtensions[kMaxExtensions];
};

// The kind without a class has no folder or extension either.
constexpr TypeInfo kTypes[Resource::kTypeCount] = {
    {"", kNoPreloadOrder, {}},
    {"Textures/", 22, {"tga", "jpg", "dds", "ddz", "pvr", "etc", "atc", "tpl", "gxt", "atf"}},
    {"Meshes/", 4, {"msh"}},
    {"Materials/", 1, {"mat"}},
    {"Fonts/", 5, {"fnt"}},
    {"Scripts/", 11, {"lua", "lub"}},
    {"XML/", 12, {"xml"}},
    {"", kNoPreloadOrder, {}},
    {"AIModels/", 8, {"aim"}},
    {"AnimClips/", 13, {"ani"}},
    {"AnimBanks/", 9, {"anb"}},
    {"Skeletons/", 14, {"ske"}},
    {"Sounds/", 20, {"snd"}},
    {"Musics/", 21, {"mus"}},
    {"Particles/", 6, {"par"}},
    {"Cursors/", 15, {"cur"}},
    {"Movies/", 16, {"ogg"}},
    {"TextureClips/", 7, {"txc"}},
    {"SoundBanks/", 10, {"snb"}},
    {"HUD/", 0, {"hud"}},
    {"Trails/", 2, {"tra"}},
    {"TextureCubes/", 3, {"tcm"}},
    {"RenderMaps/", 17, {"rmp"}},
    {"HeightMaps/", 18, {"hmp"}},
    {"PixelMaps/", 19, {"pmp"}},
};

constexpr const char* kUnknownFolder = "Unknown/";
constexpr const char* kUnknownExtension = "xxx";
constexpr const char* kDumpRule = "========================================================";

bool IsKnownType(uint32 type) { return type >= 1 && type < Resource::kTypeCount; }

void DumpResource(uint32& number, const char* label, const Resource* resource)
{
    const char* name = resource->GetName().IsEmpty() ? "Unknown" : resource->GetName().GetBuffer();
    Log::MessageF(LogCategory::kDebug, "    [%.3d] %s'%s' (ref:%d)", int(number++), label, name, int(resource->GetReferenceCount()));
}

// The folder part of a name, its last "/" included.
String GetFolderPart(const String& name)
{
    // For "Town/door" the slash is at 4 and five characters, "Town/", are taken; a name without a
    // slash gives an empty string.
    const uint32 slash = name.FindLast("/");
    String folder;
    if (slash != kNotFound)
        folder.AddData(slash + 1, name.GetBuffer());
    return folder;
}

// Mutes the log while it lives, when asked.
class LogMute
{
public:
    // The destructor undoes the muting, so each way out of the scope, early returns included,
    // brings the log back.
    explicit LogMute(bool mute) : bMute(mute)
    {
        if (!bMute)
            return;
        Log::MuteMessages();
        Log::MuteWarnings();
        Log::MuteErrors();
    }
    ~LogMute()
    {
        if (!bMute)
            return;
        Log::UnmuteMessages();
        Log::UnmuteWarnings();
        Log::UnmuteErrors();
    }
    LogMute(const LogMute&) = delete;
    LogMute& operator=(const LogMute&) = delete;

private:
    bool bMute;
};
}

ResourceFactory::~ResourceFactory()
{
    // Another factory may have been set meanwhile, so only this one's own registration is cleared.
    // After that `~Resource` finds no factory and skips the tables.
    if (CoreServices::GetResourceFactory() == this)
        CoreServices::SetResourceFactory(nullptr);
}

void ResourceFactory::SetCreateFunction(uint32 type, Resource::CreateFunction function)
{
    if (IsKnownType(type) && type != ResourceKind::kNoClass)
        aCreateFunctions[type] = function;
}

const char* ResourceFactory::GetTypeFolder(uint32 type) { return IsKnownType(type) ? kTypes[type].pFolder : kUnknownFolder; }

const char* ResourceFactory::GetTypeExtension(uint32 type)
{
    if (!IsKnownType(type))
        return kUnknownExtension;
    return kTypes[type].aExtensions[0] ? kTypes[type].aExtensions[0] : "";
}

const char* ResourceFactory::GetTypeExtensionAt(uint32 type, uint32 index)
{
    return IsKnownType(type) && index < kMaxExtensions ? kTypes[type].aExtensions[index] : nullptr;
}

void ResourceFactory::WarnIfUnknownType(uint32 type)
{
    if (!IsKnownType(type))
        Log::Warning(LogCategory::kNone, "Unknown resource type");
}

void ResourceFactory::BuildFilePath(String& path, const String& root, const String& folder, const char* base, uint32 type, const char* extension)
{
    // `path` is overwritten before `folder` and `base` are read, so neither may lie in it. No "/"
    // is added after the root, which must bring its own.
    path = root;
    path += folder;
    path += kResourceFolder;
    path += GetTypeFolder(type);
    path += base;
    path += '.';
    path += extension;
}

void ResourceFactory::MakeTypeLabel(uint32 type, char (&label)[32])
{
    // Pads to 16 columns: "Meshes/" becomes "Meshes:" and nine spaces. `label` is a reference to
    // an array, so `sizeof` gives 32 and not the size of a pointer.
    std::snprintf(label, sizeof label, "%-16s", GetTypeFolder(type));
    for (char* c = label; *c; ++c)
        if (*c == '/')
            *c = ':';
}

void ResourceFactory::BuildNamedFilePath(String& path, const String& root, const String& name, uint32 type, const char* extension)
{
    const uint32 slash = name.FindLast("/");
    // For the mesh "Town/door" the length is 5, the folder "Town/" and the base "door", which
    // gives the root followed by "Town/Resources/Meshes/door.msh".
    const uint32 folderLength = slash == kNotFound ? 0 : slash + 1;
    String folder;
    folder.AddData(folderLength, name.GetBuffer());
    BuildFilePath(path, root, folder, name.GetBuffer() + folderLength, type, extension);
}

bool ResourceFactory::CopyNamedFile(uint32 type, const String& sourceName, const String& targetName, const char* extension)
{
    WarnIfUnknownType(type);
    String sourcePath, targetPath;
    const String& root = CoreServices::GetRootPath();
    BuildNamedFilePath(sourcePath, root, sourceName, type, extension);
    BuildNamedFilePath(targetPath, root, targetName, type, extension);
    return FileUtils::CopyFile(sourcePath, targetPath);
}

uint32 ResourceFactory::GetResourceTypeFromExtension(const String& extension)
{
    // The extensions in the table all have three characters, so other lengths cannot match. An
    // unlisted one of three characters returns 0 without a warning.
    if (extension.GetCharCount() != 3)
    {
        Log::WarningF(LogCategory::kLoadSave, "Invalid file extension ( '%s' )", extension.GetBuffer());
        return 0;
    }
    for (uint32 type = 1; type < Resource::kTypeCount; ++type)
        for (const char* known : kTypes[type].aExtensions)
            if (known && extension == known)
                return type;
    return 0;
}

uint32 ResourceFactory::GetPreloadOrder(uint32 type) { return IsKnownType(type) ? kTypes[type].iPreloadOrder : kNoPreloadOrder; }

bool ResourceFactory::IsStreamedResourceType(uint32 type) { return type == ResourceKind::kMovie; }

Resource* ResourceFactory::GetResource(uint32 type, const String& name, const String& dataRoot, bool silent)
{
    if (name.IsEmpty())
    {
        Log::Warning(LogCategory::kLoadSave, "Bad resource file name");
        return nullptr;
    }
    LogMute mute(silent);
    Resource* resource = FindResource(type, name, dataRoot);
    if (resource)
    {
        // The caller owns one reference either way: taken here for a shared object, or the one a
        // freshly loaded object was created with.
        resource->AddRef();
        return resource;
    }
    resource = LoadResource(type, name, dataRoot);
    if (!resource)
        Log::WarningF(LogCategory::kLoadSave, "Could not load resource '%s'", name.GetBuffer());
    return resource;
}

Resource* ResourceFactory::FindResource(uint32 type, const String& name, const String&) const
{
    if (type >= Resource::kTypeCount)
        return nullptr;
    if (Resource* const* named = aResources[type].Get(name))
        return *named;
    // Only the kind asked for: a resource of another kind under the same name is not an answer.
    for (Resource* resource : aTemporaryResources[type])
        if (resource->GetName() == name)
            return resource;
    return nullptr;
}

bool ResourceFactory::IsResourceLoaded(uint32 type, const String& name, const String& dataRoot) const
{
    return FindResource(type, name, dataRoot) != nullptr;
}

Resource* ResourceFactory::LoadResource(uint32 type, const String& name, const String&)
{
    if (CoreServices::IsShutdownRequested())
    {
        Log::Warning(LogCategory::kLoadSave, "Cancelled resource loading because engine will shutdown");
        return nullptr;
    }
    if (type == 0)
    {
        Log::Warning(LogCategory::kLoadSave, "Could not load resource : unknown file extension");
        return nullptr;
    }
    // A resource joins its table only after `Load` returns, so a search cannot find it meanwhile.
    // Without this list, A loading B loading A would recurse without end.
    for (const Resource* loading : aLoadingResources)
        if (loading->GetType() == type && loading->GetName() == name)
        {
            Log::WarningF(LogCategory::kLoadSave, "Resource '%s' refers to itself", name.GetBuffer());
            return nullptr;
        }

    Resource* resource = CreateResource(type, name, String(), false);
    if (!resource)
        return nullptr;
    if (aLoadingResources.Add(resource) == kNotFound)
    {
        resource->Release();
        return nullptr;
    }
    // Names met while loading resolve against this resource's folder.
    CoreServices::PushResourcePathPrefix(GetFolderPart(name));
    // May come back into this function for the resources it refers to. Each nested call removes
    // its own list entry and path prefix, so the last entry is this resource again afterwards.
    const bool loaded = resource->Load();
    aLoadingResources.RemoveLast();
    if (loaded)
    {
        resource->SetStateFlags(Resource::kStateLoaded);
        // The table takes no reference; the creation reference goes to the caller.
        aResources[type].Add(name, resource);
    }
    else
    {
        resource->Release();
        resource = nullptr;
    }
    // Popped on both outcomes, or later names would resolve against the wrong folder.
    CoreServices::PopResourcePathPrefix();
    return resource;
}

Resource* ResourceFactory::CreateResource(uint32 type, const String& name, const String&, bool doRegister)
{
    if (!FileUtils::IsConfinedPath(name))
    {
        Log::WarningF(LogCategory::kLoadSave, "Bad resource file name: '%s'", name.GetBuffer());
        return nullptr;
    }
    Resource* resource = AllocateResource(type);
    if (!resource)
        return nullptr;
    resource->SetName(name);
    // Tells `~Resource` to look in the name table; without it the temporary list would be searched
    // and a registered entry would be left dangling.
    resource->SetStateFlags(Resource::kStateNamed);
    if (doRegister)
        aResources[type].Add(name, resource);
    return resource;
}

Resource* ResourceFactory::CreateRegisteredResource(uint32 type, const String& name, const String& dataRoot)
{
    return CreateResource(type, name, dataRoot, true);
}

Resource* ResourceFactory::CreateTemporaryResource(uint32 type)
{
    Resource* resource = AllocateResource(type);
    if (!resource)
        return nullptr;
    String name;
    // The running number keeps these names apart. The object is not marked as named here, so its
    // destructor searches the temporary list.
    name.Format("<Temporary resource> #%u", iTemporaryCounter++);
    resource->SetName(name);
    aTemporaryResources[type].Add(resource);
    return resource;
}

Resource* ResourceFactory::AllocateResource(uint32 type)
{
    // The range is checked before the array is read; a kind without a create function ends in the
    // same warning as a failed allocation.
    const Resource::CreateFunction create = type < Resource::kTypeCount ? aCreateFunctions[type] : nullptr;
    Resource* resource = nullptr;
    if (create && create(resource) && resource)
    {
        // A create function registered under the wrong kind would put its resources in the wrong tables.
        if (resource->GetType() == type)
            return resource;
        resource->Release();
    }
    Log::Warning(LogCategory::kNone, "Cannot allocate memory for a resource");
    return nullptr;
}

Resource* ResourceFactory::CopyResource(uint32 type, const String& sourceName, const String& targetName)
{
    if (sourceName == targetName)
        return nullptr;
    // Checked before any file is touched, since `CopyNamedFile` joins the names into paths without
    // looking at them.
    for (const String* name : {&sourceName, &targetName})
        if (!FileUtils::IsConfinedPath(*name))
        {
            Log::WarningF(LogCategory::kLoadSave, "Bad resource file name: '%s'", name->GetBuffer());
            return nullptr;
        }
    // This kind can copy itself through `CopyTo`; when the source does not load or the answer is
    // not 1, the plain file copy below is tried instead.
    if (type == ResourceKind::kAIModel)
    {
        Resource* source = GetResource(type, sourceName, String(), false);
        if (source)
        {
            const uint32 copied = source->CopyTo(targetName);
            source->Release();
            if (copied == 1)
                return GetResource(type, targetName, String(), false);
        }
    }
    if (!CopyNamedFile(type, sourceName, targetName, GetTypeExtension(type)))
        return nullptr;
    return GetResource(type, targetName, String(), false);
}

void ResourceFactory::RemoveTemporaryResource(Resource* resource)
{
    if (!resource || resource->GetType() >= Resource::kTypeCount)
        return;
    Array<Resource*, kMemoryTagResources>& list = aTemporaryResources[resource->GetType()];
    // The list never held a reference, so the entry is removed without a `Release`.
    const uint32 index = list.Find(resource);
    if (index != kNotFound)
        list.RemoveAt(index);
}

void ResourceFactory::UnregisterResource(Resource* resource)
{
    if (!resource || resource->GetType() >= Resource::kTypeCount)
        return;
    StringHashTable<Resource*, kMemoryTagResources>& table = aResources[resource->GetType()];
    // Only this resource's entry: another resource may be registered under the same name.
    uint32 index;
    if (table.SearchIndex(resource->GetName(), index) && table.GetAt(index) == resource)
    {
        table.RemoveAt(index);
        return;
    }
    // Renamed since it was registered.
    const uint32 found = table.GetValues().Find(resource);
    // The values stand in the same order as the entries, so the position found also fits
    // `RemoveAt`. Finding nothing is normal for a resource that was created but never registered.
    if (found != kNotFound)
        table.RemoveAt(found);
}

void ResourceFactory::AddPendingResource(Resource* resource)
{
    if (!resource || aPendingResources.Find(resource) != kNotFound)
        return;
    // The reference is taken only once the list has the entry, so a failed `Add` leaves the count
    // unchanged. It keeps the resource alive until its background work is done.
    if (aPendingResources.Add(resource) != kNotFound)
        resource->AddRef();
}

uint32 ResourceFactory::UpdatePendingResources()
{
    for (uint32 i = 0; i < aPendingResources.GetCount(); ++i)
    {
        Resource* resource = aPendingResources[i];
        if (resource->IsBackgroundWorkDone())
        {
            // Taken off the list first, because `Release` may destroy the resource.
            aPendingResources.RemoveAt(i);
            resource->Release();
            // At most one resource leaves per call: with three pending and the second done, the
            // call returns 2. Stopping here also avoids going on with an index that the removal
            // has shifted.
            break;
        }
    }
    return aPendingResources.GetCount();
}

uint32 ResourceFactory::GetPersistentResourceCount() const
{
    uint32 count = 0;
    // Includes resources that were registered without being loaded; kind 0 is left out.
    for (uint32 type = 1; type < Resource::kTypeCount; ++type)
        count += aResources[type].GetCount();
    return count;
}

uint32 ResourceFactory::GetLoadedResourceCount(uint32 type) const { return IsKnownType(type) ? aResources[type].GetCount() : 0; }

uint32 ResourceFactory::GetTemporaryResourceCount() const
{
    uint32 count = 0;
    for (uint32 type = 1; type < Resource::kTypeCount; ++type)
        count += aTemporaryResources[type].GetCount();
    return count;
}

void ResourceFactory::Dump() const
{
    Log::MessageHeading(LogCategory::kDebug, kDumpRule, "Dumping Resource Factory :");
    char label[32];
    uint32 number = 0;
    for (uint32 type = 1; type < Resource::kTypeCount; ++type)
    {
        MakeTypeLabel(type, label);
        for (const Resource* resource : aTemporaryResources[type])
            DumpResource(number, label, resource);
        for (const Resource* resource : aResources[type].GetValues())
            DumpResource(number, label, resource);
    }
    Log::Message(LogCategory::kDebug, kDumpRule);
    for (uint32 type = 1; type < Resource::kTypeCount; ++type)
    {
        // Temporary and named resources are added up; a kind with neither gets no line.
        const uint32 count = aTemporaryResources[type].GetCount() + aResources[type].GetCount();
        if (!count)
            continue;
        MakeTypeLabel(type, label);
        Log::MessageF(LogCategory::kDebug, "Total %s%d", label, int(count));
    }
    Log::Message(LogCategory::kDebug, kDumpRule);
}
}

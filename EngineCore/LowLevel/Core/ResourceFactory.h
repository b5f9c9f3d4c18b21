#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::EngineCore
{
// Creates, finds, loads and registers the engine's resources by kind and name; one, owned by the
// kernel. One loaded resource of a kind and name exists at a time; each user holds a reference.
// The tables point at resources without holding them (a resource leaves them when it dies); the
// pending list holds one reference each. Main thread only.
class ResourceFactory
{
public:
    static constexpr const char* kResourceFolder = "Resources/";

    ResourceFactory() = default;
    // Releases no resource: what is still alive stops reporting to this factory.
    ~ResourceFactory();
    ResourceFactory(const ResourceFactory&) = delete;
    ResourceFactory& operator=(const ResourceFactory&) = delete;

    // The classes of the kinds live above the core: their layers hand their create functions in.
    void SetCreateFunction(uint32 type, Resource::CreateFunction function);

    // The resource of that kind and name with a new reference, loaded when needed; null, with a
    // warning, when it cannot be loaded. `silent` mutes the log for the call, nested loads included.
    // The data root does not change which resource answers.
    [[nodiscard]] Resource* GetResource(uint32 type, const String& name, const String& dataRoot, bool silent);
    // Without a new reference: the kind's name table, then the kind's unnamed resources.
    [[nodiscard]] Resource* FindResource(uint32 type, const String& name, const String& dataRoot) const;
    [[nodiscard]] bool IsResourceLoaded(uint32 type, const String& name, const String& dataRoot) const;
    // A new resource, loaded and registered; the caller owns its one reference.
    Resource* LoadResource(uint32 type, const String& name, const String& dataRoot);
    // A new, empty resource of that name, registered in the kind's name table with `doRegister`; the
    // caller owns its one reference. Refused, with a warning, for an empty name or one that leaves
    // its folder.
    Resource* CreateResource(uint32 type, const String& name, const String& dataRoot, bool doRegister);
    Resource* CreateRegisteredResource(uint32 type, const String& name, const String& dataRoot);
    // An unnamed resource, numbered "<Temporary resource> #N" across all kinds.
    Resource* CreateTemporaryResource(uint32 type);
    Resource* AllocateResource(uint32 type);
    Resource* CopyResource(uint32 type, const String& sourceName, const String& targetName);

    // Called by the resource's destructor; no release.
    void RemoveTemporaryResource(Resource* resource);
    void UnregisterResource(Resource* resource);

    // Keeps the resource, with one reference, until its background work is done.
    void AddPendingResource(Resource* resource);
    // Releases the first pending resource whose work is done; answers how many are still pending.
    uint32 UpdatePendingResources();

    [[nodiscard]] uint32 GetPersistentResourceCount() const;
    // The named resources of one kind; 0 outside kinds 1 to 24.
    [[nodiscard]] uint32 GetLoadedResourceCount(uint32 type) const;
    [[nodiscard]] uint32 GetTemporaryResourceCount() const;
    void Dump() const;

    // 0, silently, for three letters that name no kind; 0 with a warning for any other length.
    [[nodiscard]] static uint32 GetResourceTypeFromExtension(const String& extension);
    // Scenes preload their resources in increasing rank; 255 for no kind.
    [[nodiscard]] static uint32 GetPreloadOrder(uint32 type);
    [[nodiscard]] static bool IsStreamedResourceType(uint32 type);
    // "Unknown/" and "xxx" outside kinds 1 to 24.
    [[nodiscard]] static const char* GetTypeFolder(uint32 type);
    [[nodiscard]] static const char* GetTypeExtension(uint32 type);
    // The kind's extensions in their order; null past the last, and for every index outside kinds 1 to 24.
    [[nodiscard]] static const char* GetTypeExtensionAt(uint32 type, uint32 index);
    // The kind's folder with ":" for "/", padded to 16 characters: how listings name a kind.
    static void MakeTypeLabel(uint32 type, char (&label)[32]);
    // Logs "Unknown resource type" outside kinds 1 to 24.
    static void WarnIfUnknownType(uint32 type);
    // root + folder + "Resources/" + the kind's folder + base + "." + extension.
    static void BuildFilePath(String& path, const String& root, const String& folder, const char* base, uint32 type, const char* extension);
    // The same for a resource name, whose folder part (up to its last "/") names a project folder:
    // "sub/crate" as a mesh is root + "sub/Resources/Meshes/crate.msh". Loads, saves and copies all
    // use this layout, so that what is saved under a name loads back under it.
    static void BuildNamedFilePath(String& path, const String& root, const String& name, uint32 type, const char* extension);
    // The file of `sourceName` copied to `targetName`'s, both in that layout under the root folder
    // (`FileUtils::CopyFile`); logs "Unknown resource type" outside kinds 1 to 24.
    static bool CopyNamedFile(uint32 type, const String& sourceName, const String& targetName, const char* extension);

private:
    Resource::CreateFunction aCreateFunctions[Resource::kTypeCount] = {};
    Array<Resource*, kMemoryTagResources> aTemporaryResources[Resource::kTypeCount];
    StringHashTable<Resource*, kMemoryTagResources> aResources[Resource::kTypeCount];
    Array<Resource*, kMemoryTagResources> aPendingResources;
    // Being loaded: a resource that refers to itself, directly or not, is refused.
    Array<Resource*, kMemoryTagResources> aLoadingResources;
    uint32 iTemporaryCounter = 0;
};
}

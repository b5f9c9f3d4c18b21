/*
 * Loads a scene's resources ahead of the scene, spread over many calls. StartPreloading queues the
 * scene file, and each UpdatePreloading call advances one stage: the scene file, the listed
 * models, then the resources. The first two stages fill the list of resources to load; from there
 * an entry moves to the in-flight list when its file is requested, and a created resource is held
 * in the preloaded list. The pending scene path and the remaining models decide the stage, so
 * clearing them is what moves the work on. StopPreloading drops all of this state.
 */
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
// The scene file's own version that first lists its resources.
constexpr uint8 kFirstResourceListVersion = 24;

// Resources that take a frame of their own to create.
bool IsHeavyKind(uint32 kind) { return kind == ResourceKind::kTexture || kind == ResourceKind::kSound || kind == ResourceKind::kMusic; }

// The file a resource of `kind` named `name` loads from. A kind of several file forms (textures) is
// looked for in the mounted packs under each of its extensions: found under exactly one, that is
// the file; under none or several, false, and the factory resolves it when it creates the resource.
bool FindPreloadFilePath(const String& root, const String& name, uint32 kind, String& path)
{
    // A kind without a second extension has a single possible file, so its path is given without
    // checking that it exists.
    if (!ResourceFactory::GetTypeExtensionAt(kind, 1))
    {
        ResourceFactory::BuildNamedFilePath(path, root, name, kind, ResourceFactory::GetTypeExtension(kind));
        return true;
    }
    // The search stops at the second match, since two already make the choice ambiguous; `path` is
    // meaningful only when this returns true.
    uint32 matches = 0;
    String candidate;
    for (uint32 i = 0; matches < 2 && ResourceFactory::GetTypeExtensionAt(kind, i); ++i)
    {
        ResourceFactory::BuildNamedFilePath(candidate, root, name, kind, ResourceFactory::GetTypeExtensionAt(kind, i));
        if (File::ExistsInPakFiles(candidate.GetBuffer()))
        {
            path = candidate;
            ++matches;
        }
    }
    return matches == 1;
}
}

bool Scene::StartPreloading(const Array<String>& models, uint32 rate)
{
    if (IsLoaded())
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to preload a scene that is already loaded");
        return false;
    }
    // Refuses only while the scene file is pending. Past that stage a new start goes ahead and the
    // stop below discards the earlier preload.
    if (!sPendingScenePath.IsEmpty())
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to preload a scene that is already preloading");
        return false;
    }
    if (sName.IsEmpty())
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to preload a scene with an empty file name");
        return false;
    }
    // Must come before the path is set, because it empties the path along with the lists and
    // flags.
    StopPreloading(true);
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    bool started = true;
    sPendingScenePath = BuildFilePath();
    if (!files || !files->PreloadFile(sPendingScenePath))
    {
        // The queue is full: the file is read now.
        sPendingScenePath.Empty();
        started = OpenFile(oPreloadFile, iPreloadFileVersion) && ReadResourceList(oPreloadFile, iPreloadFileVersion);
    }
    // One list shrinks as models are handled, the other keeps the names as given.
    for (const String& model : models)
        if (aPreloadModelsLeft.Add(model) == kNotFound || aPreloadModelsListed.Add(model) == kNotFound)
            started = false;
    bPreloadSorted = false;
    bPreloadFailed = !started;
    // A rate of zero would allow no creation and no request, and the preload would never finish.
    iPreloadRate = rate ? rate : 1;
    std::fill(std::begin(afPreloadSeconds), std::end(afPreloadSeconds), 0.0f);
    std::fill(std::begin(aiPreloadFiles), std::end(aiPreloadFiles), 0u);
    return started;
}

float Scene::UpdatePreloading()
{
    if (!sPendingScenePath.IsEmpty())
        return UpdatePreloadingSceneFile();
    // Models go first because their files add to the list of resources, which is sorted once when
    // the resource stage begins.
    if (aPreloadModelsLeft.GetCount())
        UpdatePreloadingModel();
    else if (aPreloadToLoad.GetCount() || aPreloadInFlight.GetCount())
        UpdatePreloadingResources();
    return GetPreloadingProgress();
}

float Scene::UpdatePreloadingSceneFile()
{
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    if (files && files->IsFilePreloading(sPendingScenePath))
        return 0.0f;
    if (!files || files->HasFileLoadFailed(sPendingScenePath) || !files->IsFileLoaded(sPendingScenePath))
    {
        // The stop clears the failure flag, so the flag is set after it; otherwise
        // GetPreloadingProgress would not report -1.
        StopPreloading(true);
        bPreloadFailed = true;
        return -1.0f;
    }
    const bool opened = OpenFile(oPreloadFile, iPreloadFileVersion);
    if (opened && !ReadResourceList(oPreloadFile, iPreloadFileVersion))
    {
        StopPreloading(true);
        bPreloadFailed = true;
        return -1.0f;
    }
    sPendingScenePath.Empty();
    return GetPreloadingProgress();
}

// Works on the last listed model until it is done. One call requests its file, later calls wait
// for it, and once it is loaded its resource references are collected; no model is created here. A
// model whose file fails to load is dropped without failing the preload.
void Scene::UpdatePreloadingModel()
{
    Kernel* kernel = Kernel::GetInstance();
    FileManager* files = kernel->GetFileManager();
    const ObjectModelFactory* models = kernel->GetObjectModelFactory();
    const String name = aPreloadModelsLeft.GetLast();
    String folder, base;
    // A name that does not split into a folder and a base is used whole as the base.
    if (!name.SplitPath(folder, base, false) || base.IsEmpty())
    {
        folder.Empty();
        base = name;
    }
    String path(kernel->GetRootPath());
    path += folder;
    path += models ? models->GetFolder() : String("Models/");
    path += base;
    path += ".mdo";
    bool done = true;
    if (!files || files->HasFileLoadFailed(path))
        done = true;
    else if (files->IsFilePreloading(path))
        done = false;
    else if (files->IsFileLoaded(path))
    {
        File file;
        if (file.OpenForLoad(path.GetBuffer(), true))
        {
            Array<ResourceRef> refs;
            ObjectModel::ReadReferencedResources(file, refs);
            for (const ResourceRef& ref : refs)
                if (aPreloadToLoad.Find(ref) == kNotFound)
                    aPreloadToLoad.Add(ref);
            file.Close();
        }
    }
    else
        done = !files->PreloadFile(path);
    if (done)
        aPreloadModelsLeft.RemoveLast();
}

// Creates resources whose files have arrived, then requests further files. Creating first frees
// in-flight places for the requests of the same call. With a rate of 4, a call creates at most 4
// resources and keeps at most 8 in flight.
void Scene::UpdatePreloadingResources()
{
    Kernel* kernel = Kernel::GetInstance();
    FileManager* files = kernel->GetFileManager();
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (!bPreloadSorted)
    {
        // Entries are taken from the back, so the kinds with the highest preload order are
        // requested first.
        std::stable_sort(aPreloadToLoad.begin(), aPreloadToLoad.end(), [](const ResourceRef& a, const ResourceRef& b) {
            return ResourceFactory::GetPreloadOrder(a.iType) < ResourceFactory::GetPreloadOrder(b.iType);
        });
        bPreloadSorted = true;
    }
    const String prefix = sName.GetDirectory(false, true);
    auto prefixed = [&prefix](const String& name) {
        String full(prefix);
        return full += name;
    };
    // RequestPreloadResourceFile builds its names from this prefix. It has to be popped at the
    // end, so the loops leave with break, never with return.
    kernel->PushResourcePathPrefix(prefix);
    const uint32 creations = std::min(iPreloadRate, aPreloadInFlight.GetCount());
    for (uint32 i = 0; i < creations && aPreloadInFlight.GetCount(); ++i)
    {
        const ResourceRef ref = aPreloadInFlight[0];
        // The oldest entry's file is still on its way; the entry stays in front and is tried again
        // in the next call.
        if (!RequestPreloadResourceFile(ref))
            break;
        if (files)
            files->Update();
        // Times the creation alone, not the wait for the file.
        Timer stopwatch;
        Resource* resource = factory ? factory->GetResource(ref.iType, prefixed(ref.sName), String(), false) : nullptr;
        stopwatch.Update();
        if (resource)
        {
            // Keeps kinds beyond the statistics arrays from indexing past their end.
            if (ref.iType < kPreloadKinds)
            {
                afPreloadSeconds[ref.iType] += stopwatch.GetElapsed();
                ++aiPreloadFiles[ref.iType];
            }
            // The list takes over the reference from the factory; if it cannot store the resource,
            // the reference is given back.
            if (aPreloadedResources.Add(resource) == kNotFound)
                resource->Release();
        }
        // Removed even when no resource came out, so that a failed one cannot block those behind
        // it.
        aPreloadInFlight.RemoveAt(0);
        if (files)
            files->Update();
        // Ends only the creations of this call; the requests below still run.
        if (IsHeavyKind(ref.iType))
            break;
    }
    const uint32 requests = std::min(2 * iPreloadRate, aPreloadToLoad.GetCount());
    for (uint32 i = 0; i < requests && aPreloadInFlight.GetCount() < 2 * iPreloadRate; ++i)
    {
        const ResourceRef ref = aPreloadToLoad.GetLast();
        // The result is not needed here, since the creation loop asks again before it uses the
        // entry.
        RequestPreloadResourceFile(ref);
        // The entry leaves the first list only once the second has it, so a failed Add does not
        // lose it.
        if (aPreloadInFlight.Add(ref) == kNotFound)
            break;
        aPreloadToLoad.RemoveLast();
        if (files)
            files->Update();
    }
    kernel->PopResourcePathPrefix();
}

void Scene::LogPreloadingStatistics() const
{
    Log::Message(LogCategory::kLoadSave, "Preloading statistics:");
    uint32 files = 0;
    float seconds = 0.0f;
    char label[32];
    for (uint32 kind = 0; kind < kPreloadKinds; ++kind)
    {
        // Kinds for which nothing was created get no line.
        if (!aiPreloadFiles[kind])
            continue;
        ResourceFactory::MakeTypeLabel(kind, label);
        Log::MessageF(LogCategory::kLoadSave, "- %s%4d files, %.2f seconds", label, int(aiPreloadFiles[kind]), double(afPreloadSeconds[kind]));
        files += aiPreloadFiles[kind];
        seconds += afPreloadSeconds[kind];
    }
    if (files)
        Log::MessageF(LogCategory::kLoadSave, "- Total:          %4d files, %.2f seconds", int(files), double(seconds));
}

// True means there is nothing to wait for: the resource exists, its file is loaded, or only the
// creation itself can settle the matter. False means the file is being preloaded. Failures also
// give true, so that the caller goes on to the creation and removes the entry instead of waiting
// forever.
bool Scene::RequestPreloadResourceFile(const ResourceRef& ref)
{
    Kernel* kernel = Kernel::GetInstance();
    String name(kernel->GetResourcePathPrefix());
    name += ref.sName;
    const ResourceFactory* factory = kernel->GetResourceFactory();
    if (factory && factory->IsResourceLoaded(ref.iType, name, String()))
        return true;
    ResourceFactory::WarnIfUnknownType(ref.iType);
    String path;
    if (!FindPreloadFilePath(kernel->GetRootPath(), name, ref.iType, path))
        return true;
    FileManager* files = kernel->GetFileManager();
    if (!files || files->HasFileLoadFailed(path))
        return true;
    if (files->IsFilePreloading(path))
        return false;
    if (!files->IsFileLoaded(path))
    {
        // Refused by a full queue: the creation reads the file itself.
        return !files->PreloadFile(path);
    }
    return true;
}

// Replaces the lists with the resources named in the scene file and leaves the cursor where it
// was, so the file can still be read from the same place. Versions before the list existed count
// as success with nothing read.
bool Scene::ReadResourceList(File& file, uint8 version)
{
    if (version < kFirstResourceListVersion)
        return true;
    const uint32 cursor = file.GetCursor();
    if (!file.BeginReadSection())
    {
        file.SetCursor(cursor);
        return false;
    }
    // The check below multiplies in 64 bits because a damaged count could wrap in 32:
    // 1,000,000,000 entries need 5,000,000,000 bytes, more than a uint32 holds.
    uint32 count = 0;
    file >> count;
    // Each entry takes at least a kind byte and a string's count.
    const bool fits = !file.HasReadPastEnd() && uint64(count) * 5 <= uint64(file.GetCurrentSectionSize());
    aPreloadToLoad.RemoveAll();
    aPreloadInFlight.RemoveAll();
    for (Resource* resource : aPreloadedResources)
        resource->Release();
    aPreloadedResources.RemoveAll();
    for (uint32 i = 0; fits && i < count; ++i)
    {
        ResourceRef ref;
        file >> ref.iType;
        file.ReadString(ref.sName);
        if (file.HasReadPastEnd())
            break;
        if (aPreloadToLoad.Add(ref) == kNotFound)
            break;
    }
    // A count too large for the section skips the loop, and an entry cut short ends it; both give
    // false.
    const bool read = fits && !file.HasReadPastEnd();
    file.EndReadSection();
    file.SetCursor(cursor);
    return read;
}

// Gives -1 after a failure, 0 until the scene file and models are done, and 1 when nothing
// remains. A loaded scene gives 1 whatever the flags say.
float Scene::GetPreloadingProgress() const
{
    if (IsLoaded())
        return 1.0f;
    if (bPreloadFailed)
        return -1.0f;
    if (!sPendingScenePath.IsEmpty() || aPreloadModelsLeft.GetCount())
        return 0.0f;
    const uint32 remaining = aPreloadToLoad.GetCount() + aPreloadInFlight.GetCount();
    if (!remaining)
        return 1.0f;
    const float done = float(aPreloadedResources.GetCount());
    // 30 resources held and 70 remaining give 30 / 100 = 0.3. The clamp keeps 0 and 1 for the
    // other stages: none held out of 500 gives 0.01. Resources that failed to create count on
    // neither side.
    return std::clamp(done / (float(remaining) + done), 0.01f, 0.99f);
}

// Releases the preloaded resources in any case, but the models only on request. It also clears the
// failure flag, so a caller reporting a failure sets that afterwards.
void Scene::StopPreloading(bool releaseModels)
{
    for (Resource* resource : aPreloadedResources)
        resource->Release();
    aPreloadedResources.RemoveAll();
    aPreloadInFlight.RemoveAll();
    aPreloadToLoad.RemoveAll();
    aPreloadModelsLeft.RemoveAll();
    aPreloadModelsListed.RemoveAll();
    sPendingScenePath.Empty();
    if (oPreloadFile.IsOpen())
        oPreloadFile.Close();
    if (releaseModels)
    {
        for (ObjectModel* model : aPreloadedModels)
            model->Release();
        aPreloadedModels.RemoveAll();
    }
    bPreloadSorted = false;
    bPreloadFailed = false;
    iPreloadRate = 1;
}
}

/*
 * Streams the textures of terrain nodes in over many frames and lends active nodes an ancestor's
 * textures until their own arrive. UpdateTextures runs through the sorted active list, picks a
 * target with FindTexturedAncestor and asks for its missing slots by one of three routes: root,
 * remote or local. A texture made on these routes goes through ObtainTexture, which fills the slot
 * or parks a texture that is still decoding for AdvanceDecodingTexture to finish. One download
 * name and one preload name serve the whole tree, so a slot may have to ask again in later frames.
 * A slot that fails is flagged, and requests pass it by.
 */
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// The game option that chooses at which levels interior nodes carry textures.
constexpr uint32 kTerrainQualityOption = 9;
constexpr const char* kRemoteFileExtension = ".dds";
constexpr const char* kRemoteTextureFolder = "Resources/Textures/";

// Failed and pending states are kept per slot by shifting the base flag: slot 0 uses the flag
// itself, slot 2 the bit two places higher.
uint32 FailedBit(uint32 slot) { return TerrainChunkTree::kFlagTextureFailed << slot; }
uint32 PendingBit(uint32 slot) { return TerrainChunkTree::kFlagTexturePending << slot; }

// A texture file that was found but held no image in a form the readers take still makes a texture
// of that name: it counts as not obtained.
bool HasImage(const GFXTexture* texture) { return texture && texture->GetWidth() && texture->GetHeight(); }

// Gives null without a resource factory. Callers release the reference they get here, since a node
// that keeps the texture adds its own.
GFXTexture* GetTexture(const String& name, const String& dataRoot)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    return factory ? static_cast<GFXTexture*>(factory->GetResource(GFXTexture::kResourceType, name, dataRoot, true)) : nullptr;
}

// A node texture loaded while frames are drawn: an image the device cannot take as it is gets
// decoded on a worker, not on the main thread.
GFXTexture* GetStreamedTexture(const String& name, const String& dataRoot)
{
    GFXTexture::SetBackgroundDecoding(true);
    GFXTexture* texture = GetTexture(name, dataRoot);
    // The switch is static and would also affect textures made through GetTexture directly, so it
    // is turned off again at once.
    GFXTexture::SetBackgroundDecoding(false);
    return texture;
}
}

void TerrainChunkTree::SetTerrainQuality(uint8 quality)
{
    if (quality == iTerrainQuality)
        return;
    iTerrainQuality = quality;
    ApplyTerrainQuality();
}

void TerrainChunkTree::RefreshStreamingSettings()
{
    Kernel* kernel = Kernel::GetInstance();
    const Scene* scene = pTerrain->GetScene();
    // The folder is the scene name up to and including its last slash: "a/b/c" gives "a/b/". Once
    // filled it stays as it is; a name without a slash leaves it empty, and the next call tries
    // again.
    if (sSceneFolder.IsEmpty() && scene)
    {
        const String& name = scene->GetName();
        const uint32 slash = name.FindLast("/");
        if (slash != kNotFound)
            sSceneFolder.AddData(slash + 1, name.GetBuffer());
    }
    sDataRoot = kernel->GetDefaultDataRootPath();
    if (const Game* game = kernel->GetCurrentGame(); game && kernel->GetHooks().pfnGetGameOption)
        SetTerrainQuality(uint8(kernel->GetHooks().pfnGetGameOption(game, kTerrainQualityOption)));
}

bool TerrainChunkTree::IsSkipped(uint32 index) const
{
    const Node& node = *aNodes[index];
    // One failed slot is enough to skip the whole node, whatever the quality, so that its
    // descendants look further up for a complete set.
    if (node.iFlags & (FailedBit(0) | FailedBit(1) | FailedBit(2)))
        return true;
    // Leaves and roots carry textures at every quality. In between, the divisor picks the heights
    // that do: quality 2 gives 4 + 1 - 2 = 3, so interior nodes at heights 3 and 6 carry textures
    // and those at 1, 2, 4 and 5 are skipped.
    if (node.IsLeaf() || node.iParent < 0 || iTerrainQuality >= kHighestQuality)
        return false;
    // Quality 5 and above would divide by zero: they carry textures at every level, as 4 does.
    return node.iHeight % (kHighestQuality + 1 - iTerrainQuality) != 0;
}

void TerrainChunkTree::ApplyTerrainQuality()
{
    for (uint32 i = 0; i < aNodes.GetCount(); ++i)
        if (IsSkipped(i))
            for (uint32 slot = 0; slot < kTextureCount; ++slot)
                ReleaseNodeTexture(i, slot);
}

void TerrainChunkTree::UpdateTextures()
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // The tree follows one download at a time. A status of 1 or more means the file is in the
    // cache, a negative one that the download failed, and a value in between that it is still
    // under way. Emptying the name lets the next download start; the slot that wanted the file
    // finds it in the cache when it asks again.
    if (!sDownloadName.IsEmpty())
    {
        const float status = Kernel::GetInstance()->GetHost().CacheGetFileStatus(sDownloadName);
        if (status >= 1.0f)
            sDownloadName.Empty();
        else if (status < 0.0f)
            FailDownload();
    }
    ++iFramesSinceTexture;
    uint32 missing = 0;
    for (uint32 i = 0; i < aActiveNodes.GetCount(); ++i)
    {
        const uint32 index = aActiveNodes[i].iNode;
        BuildNodeMesh(index);
        if (!aNodes[index]->HasMissingSlot())
            continue;
        // A missing ancestor is asked for before the node itself, so textures arrive from coarse
        // to fine and the nodes below an ancestor gain from it together.
        int32 target = FindTexturedAncestor(i);
        if (target < 0)
        {
            // Such a node has no textures of its own to wait for, so it does not count as missing.
            if (IsSkipped(index))
                continue;
            target = int32(index);
        }
        // Resetting the counter on success ends the requests for this frame whenever the interval
        // is at least 1. A request that obtains nothing leaves the counter alone, so the nodes
        // after it still get their turn.
        if (factory && iFramesSinceTexture >= iRequestInterval && RequestNodeTextures(uint32(target)))
            iFramesSinceTexture = 0;
        else
            ++missing;
    }
    // A frame that obtained no texture moves the oldest one on its way a step; one that reaches its
    // node is the frame's texture.
    if (iFramesSinceTexture && AdvanceDecodingTexture())
        iFramesSinceTexture = 0;
    // With 10 active nodes of which 3 still wait, progress is 0.7. An empty list counts as
    // complete, which also avoids a division by zero.
    fTextureStreamingProgress = aActiveNodes.GetCount() ? 1.0f - float(missing) / float(aActiveNodes.GetCount()) : 1.0f;
}

// Climbs towards the root and stops at the first complete ancestor, whose textures the active
// entry borrows. Returns the last incomplete ancestor passed on the way, which is the one nearest
// the root, or -1 if there was none. When no ancestor is complete the entry keeps the textures it
// had.
int32 TerrainChunkTree::FindTexturedAncestor(uint32 entry)
{
    ActiveNode& active = aActiveNodes[entry];
    const Node& node = *aNodes[active.iNode];
    int32 result = -1;
    for (int32 parent = node.iParent; parent >= 0; parent = aNodes[parent]->iParent)
    {
        const Node& ancestor = *aNodes[parent];
        if (IsSkipped(uint32(parent)))
            continue;
        if (ancestor.HasMissingSlot())
        {
            result = parent;
            continue;
        }
        // The node meshes run u along z and v along x.
        const Box& a = ancestor.oBox;
        const Box& n = node.oBox;
        const float spanZ = std::fabs(a.oMax.z - a.oMin.z), spanX = std::fabs(a.oMax.x - a.oMin.x);
        for (uint32 slot = 0; slot < kTextureCount; ++slot)
            active.aTextures[slot] = ancestor.aTextures[slot];
        // Offset and scale cut the node's part out of the ancestor's texture: for an ancestor from
        // z 0 to 400 and a node from 100 to 200, fOffsetU is 100 / 400 = 0.25 and fScaleU is 0.25
        // as well.
        active.fOffsetU = (n.oMin.z - a.oMin.z) / spanZ;
        active.fOffsetV = (n.oMin.x - a.oMin.x) / spanX;
        active.fScaleU = std::fabs(n.oMax.z - n.oMin.z) / spanZ;
        active.fScaleV = std::fabs(n.oMax.x - n.oMin.x) / spanX;
        return result;
    }
    return result;
}

// Returns 1 when a slot received its texture during this call. Starting a load, a download or a
// decode returns 0, because the slot is still empty then. A root can fill several slots in one
// call, while the other two routes stop at the first one filled.
uint32 TerrainChunkTree::RequestNodeTextures(uint32 index)
{
    if (aNodes[index]->iParent < 0)
        return RequestRootTextures(index);
    if (!pTerrain->GetFolderPath().IsEmpty())
        return RequestRemoteTextures(index);
    for (uint32 slot = 0; slot < kTextureCount; ++slot)
        if (RequestLocalTexture(index, slot))
            return 1;
    return 0;
}

uint32 TerrainChunkTree::RequestRootTextures(uint32 index)
{
    const Node& node = *aNodes[index];
    uint32 obtained = 0;
    for (uint32 slot = 0; slot < kTextureCount; ++slot)
    {
        if (!node.IsMissing(slot) || (node.iFlags & FailedBit(slot)) || IsDecoding(index, slot) || IsDecodingFull())
            continue;
        String name = Kernel::GetInstance()->GetResourcePathPrefix();
        name += node.aTextureNames[slot];
        GFXTexture* texture = GetStreamedTexture(name, String());
        // Key 0 keeps the texture out of the shared table, which ignores that key.
        obtained |= ObtainTexture(index, slot, texture, 0);
        if (texture)
            texture->Release();
    }
    return obtained;
}

uint32 TerrainChunkTree::RequestRemoteTextures(uint32 index)
{
    const Node& node = *aNodes[index];
    KernelHost& host = Kernel::GetInstance()->GetHost();
    for (uint32 slot = 0; slot < kTextureCount; ++slot)
    {
        if (!node.IsMissing(slot) || (node.iFlags & FailedBit(slot)) || IsDecoding(index, slot))
            continue;
        const String& name = node.aTextureNames[slot];
        float status = 0.0f;
        // With no download under way this slot may claim the name. Otherwise it goes on only if
        // the running download is for its own file, and a slot that wants another file waits.
        if (sDownloadName.IsEmpty())
        {
            sDownloadName = name;
            sDownloadName += kRemoteFileExtension;
            status = host.CacheGetFileStatus(sDownloadName);
            // For a newly claimed name a negative status means that the file has yet to be
            // fetched, so the download starts here. For a name that was already claimed the same
            // status means failure, as handled below.
            if (status < 0.0f)
            {
                String address = pTerrain->GetFolderPath();
                address += kRemoteTextureFolder;
                address += sDownloadName;
                host.CacheAddFile(sDownloadName, address, String(), false);
                continue;
            }
        }
        else if (IsDownloadOf(name))
        {
            status = host.CacheGetFileStatus(sDownloadName);
            if (status < 0.0f)
            {
                FailDownload();
                continue;
            }
        }
        else
            continue;
        // A downloaded file waits in the cache while every worker is busy.
        if (status < 1.0f || IsDecodingFull())
            continue;
        // Giving up the name before the texture is made frees the download for another slot, even
        // if this texture still has to decode. IsDecoding then keeps the slot from asking a second
        // time.
        sDownloadName.Empty();
        GFXTexture* texture = GetStreamedTexture(name, String());
        const uint32 obtained = ObtainTexture(index, slot, texture, 0);
        if (texture)
            texture->Release();
        if (obtained)
            return 1;
    }
    return 0;
}

// Moves one slot a step further at each call: the first call usually starts the preload, later
// ones find it under way, and once the file is loaded the texture is made. Until then sPreloadName
// holds back slots with other names.
uint32 TerrainChunkTree::RequestLocalTexture(uint32 index, uint32 slot)
{
    Node& node = *aNodes[index];
    const String& name = node.aTextureNames[slot];
    if (!node.IsMissing(slot) || (node.iFlags & FailedBit(slot)) || IsDecoding(index, slot) || !(sPreloadName.IsEmpty() || sPreloadName == name))
        return 0;
    Kernel* kernel = Kernel::GetInstance();
    FileManager* files = kernel->GetFileManager();
    ResourceFactory* factory = kernel->GetResourceFactory();
    // A name from the file that would leave the texture folder is not looked for.
    if (!files || !factory || !FileUtils::IsConfinedPath(name))
    {
        FailTexture(node, slot, files && factory ? "its name leaves the texture folder" : "there is no file manager or resource factory");
        return 0;
    }
    // The prefix pushed here is popped at the end, so the branches in between must not return
    // early, or later paths would be built with the scene folder still in front.
    kernel->PushResourcePathPrefix(sSceneFolder);
    String textureName = kernel->GetResourcePathPrefix();
    textureName += name;
    String path = kernel->GetRootPath();
    path += kernel->GetResourcePathPrefix();
    path += ResourceFactory::kResourceFolder;
    path += ResourceFactory::GetTypeFolder(GFXTexture::kResourceType);
    path += name;
    // A data root is added between name and extension: name "rock" with root "x" ends in "rock@x"
    // and then the extension. The file manager calls below need this same string each time to find
    // the load again.
    if (!sDataRoot.IsEmpty())
    {
        path += '@';
        path += sDataRoot;
    }
    path += sTextureExtension;
    const uint32 key = File::ExistsInPakFiles(path.GetBuffer());
    uint32 obtained = 0;
    // The cases run from a texture that is already there to a file nobody has asked for. A texture
    // held by another node or by the factory is therefore taken without reading the file, and a
    // failed load is noticed before it could be started again.
    if (GFXTexture* shared = FindSharedTexture(key))
    {
        // The node's reference and the table's use count go up together, and ReleaseNodeTexture
        // takes both back.
        shared->AddRef();
        node.aTextures[slot] = shared;
        node.aTextureKeys[slot] = key;
        AddSharedTexture(key, shared);
        DropPreload(node, slot);
        obtained = 1;
    }
    else if (factory->IsResourceLoaded(GFXTexture::kResourceType, textureName, sDataRoot))
    {
        GFXTexture* texture = GetTexture(textureName, sDataRoot);
        DropPreload(node, slot);
        obtained = ObtainTexture(index, slot, texture, key);
        if (texture)
            texture->Release();
    }
    else if (files->HasFileLoadFailed(path))
    {
        node.iFlags &= ~PendingBit(slot);
        sPreloadName.Empty();
        sPreloadPath.Empty();
        FailTexture(node, slot, "its file could not be read");
    }
    else if (files->IsFilePreloading(path))
    {
        // The load is under way.
    }
    else if (files->IsFileLoaded(path))
    {
        // The loaded file waits for a worker while every one is busy.
        if (!IsDecodingFull())
        {
            // The preload is given up before the texture is made, so another slot can begin its
            // file while this one decodes.
            node.iFlags &= ~PendingBit(slot);
            sPreloadName.Empty();
            sPreloadPath.Empty();
            GFXTexture* texture = GetStreamedTexture(textureName, String());
            obtained = ObtainTexture(index, slot, texture, key);
            if (texture)
                texture->Release();
        }
    }
    else if (files->PreloadFile(path))
    {
        sPreloadName = name;
        sPreloadPath = path;
        node.iFlags |= PendingBit(slot);
    }
    else
    {
        // The file manager's load queue is full: the slot is asked for again at a later request.
        node.iFlags &= ~PendingBit(slot);
        sPreloadName.Empty();
        sPreloadPath.Empty();
    }
    kernel->PopResourcePathPrefix();
    return obtained;
}

// On success the node holds a reference of its own and the caller still has to release the one it
// came with. On failure the slot is flagged, which stops further requests for it.
bool TerrainChunkTree::TakeTexture(Node& node, uint32 slot, GFXTexture* texture, uint32 key)
{
    if (!HasImage(texture))
    {
        FailTexture(node, slot, texture ? "its file holds no image the engine reads" : "it could not be loaded");
        return false;
    }
    texture->AddRef();
    node.aTextures[slot] = texture;
    node.aTextureKeys[slot] = key;
    AddSharedTexture(key, texture);
    return true;
}

uint32 TerrainChunkTree::ObtainTexture(uint32 index, uint32 slot, GFXTexture* texture, uint32 key)
{
    if (texture && texture->HasBackgroundWork())
    {
        // The list holds a reference while the texture decodes. If the entry cannot be added no
        // reference is taken, and the slot, still missing and not flagged, is asked for again
        // later.
        if (aDecodingTextures.Add(DecodingTexture{index, slot, key, texture}) != kNotFound)
            texture->AddRef();
        return 0;
    }
    if (!TakeTexture(*aNodes[index], slot, texture, key))
        return 0;
    KeepTexture(texture);
    return 1;
}

// Only the oldest moves on, so that one texture at a time makes its device storage and writes its
// levels; the others go on decoding on their workers.
uint32 TerrainChunkTree::AdvanceDecodingTexture()
{
    if (!aDecodingTextures.GetCount() || !aDecodingTextures[0].pTexture->IsBackgroundWorkDone())
        return 0;
    // The entry is copied because RemoveAt takes it out of the array. The list's reference moves
    // to the copy and is released once ObtainTexture has given the node its own.
    const DecodingTexture done = aDecodingTextures[0];
    aDecodingTextures.RemoveAt(0);
    // Its work is done, so it is taken as a texture that needed none.
    const uint32 obtained = ObtainTexture(done.iNode, done.iSlot, done.pTexture, done.iKey);
    done.pTexture->Release();
    return obtained;
}

bool TerrainChunkTree::IsDecoding(uint32 node, uint32 slot) const
{
    for (const DecodingTexture& decoding : aDecodingTextures)
        if (decoding.iNode == node && decoding.iSlot == slot)
            return true;
    return false;
}

// The texture finishes on its own (the resource factory polls it); its node no longer waits for it.
void TerrainChunkTree::DropDecodingTexture(uint32 node, uint32 slot)
{
    for (uint32 i = 0; i < aDecodingTextures.GetCount(); ++i)
        if (aDecodingTextures[i].iNode == node && aDecodingTextures[i].iSlot == slot)
        {
            aDecodingTextures[i].pTexture->Release();
            aDecodingTextures.RemoveAt(i);
            return;
        }
}

// The flag does more than stop this slot: IsSkipped then passes over the whole node, so it no
// longer lends textures to its descendants, even from slots that did load.
void TerrainChunkTree::FailTexture(Node& node, uint32 slot, const char* why)
{
    node.iFlags |= FailedBit(slot);
    Log::WarningF(LogCategory::kLoadSave, "Terrain texture '%s' not streamed: %s; its node keeps the textures of a lower level",
                  node.aTextureNames[slot].GetBuffer(), why);
}

void TerrainChunkTree::ReleaseNodeTexture(uint32 index, uint32 slot)
{
    Node& node = *aNodes[index];
    DropDecodingTexture(index, slot);
    // A slot with this name may be what the current preload is for, so the load is cancelled with
    // it.
    if (!node.aTextureNames[slot].IsEmpty() && node.aTextureNames[slot] == sPreloadName)
        CancelPreload();
    if (GFXTexture* texture = node.aTextures[slot])
    {
        // The table stores a plain pointer without a reference, so the use is taken back before
        // the Release that may destroy the texture.
        ReleaseSharedTexture(node.aTextureKeys[slot]);
        node.aTextureKeys[slot] = 0;
        node.aTextures[slot] = nullptr;
        texture->Release();
    }
}

bool TerrainChunkTree::IsDownloadOf(const String& name) const
{
    String download(name);
    download += kRemoteFileExtension;
    return sDownloadName == download;
}

// A failed download fails every slot that names it, shown or not, so the next texture can be asked for.
void TerrainChunkTree::FailDownload()
{
    for (uint32 i = 0; i < aNodes.GetCount(); ++i)
    {
        Node& node = *aNodes[i];
        for (uint32 slot = 0; slot < kTextureCount; ++slot)
            if (node.IsMissing(slot) && !(node.iFlags & FailedBit(slot)) && IsDownloadOf(node.aTextureNames[slot]))
                FailTexture(node, slot, "its download failed");
    }
    sDownloadName.Empty();
}

// The texture came another way: the file this slot was loading is not needed any more.
void TerrainChunkTree::DropPreload(Node& node, uint32 slot)
{
    node.iFlags &= ~PendingBit(slot);
    // RequestLocalTexture lets a slot through only if no preload is under way or the preload has
    // the slot's name, so this does not cancel a load for another name.
    if (!sPreloadPath.IsEmpty())
        CancelPreload();
    sPreloadName.Empty();
}

void TerrainChunkTree::CancelPreload()
{
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    if (files && !sPreloadPath.IsEmpty())
    {
        // The file may still be loading or already be in memory, so it is both cancelled and
        // unloaded. The path is emptied afterwards because it is what these calls go by.
        files->CancelFilePreload(sPreloadPath);
        files->UnloadFile(sPreloadPath);
    }
    sPreloadPath.Empty();
    sPreloadName.Empty();
}

// Holds a reference to recently obtained textures, so one that its nodes let go stays loaded until
// newer ones push it out. A texture already in the queue is not added twice and keeps its place.
void TerrainChunkTree::KeepTexture(GFXTexture* texture)
{
    if (!texture)
        return;
    for (uint32 i = 0; i < oRecentTextures.GetCount(); ++i)
        if (oRecentTextures[i] == texture)
            return;
    GFXTexture* oldest = nullptr;
    if (oRecentTextures.IsFull() && oRecentTextures.Pop(oldest))
        oldest->Release();
    texture->AddRef();
    oRecentTextures.Push(texture);
}

GFXTexture* TerrainChunkTree::FindSharedTexture(uint32 key) const
{
    const TextureInfo* info = key ? oSharedTextures.Get(key) : nullptr;
    return info ? info->pTexture : nullptr;
}

void TerrainChunkTree::AddSharedTexture(uint32 key, GFXTexture* texture)
{
    if (!key)
        return;
    TextureInfo* info = oSharedTextures.Get(key);
    // The count starts at 0 and is raised below, so the first user brings it to 1. If the table
    // cannot take the entry, the texture is simply not shared and its node keeps it all the same.
    if (!info && oSharedTextures.Add(key, TextureInfo{texture, 0}))
        info = oSharedTextures.Get(key);
    if (info)
        ++info->iUseCount;
}

void TerrainChunkTree::ReleaseSharedTexture(uint32 key)
{
    TextureInfo* info = key ? oSharedTextures.Get(key) : nullptr;
    // With two nodes on one key the count goes from 2 to 1 and the entry stays; the second release
    // reaches 0 and removes it.
    if (info && --info->iUseCount == 0)
        oSharedTextures.Remove(key);
}

void TerrainChunkTree::ClearTextures()
{
    GFXTexture* recent = nullptr;
    while (oRecentTextures.Pop(recent))
        recent->Release();
    if (!sPreloadPath.IsEmpty())
        CancelPreload();
    // The download is merely forgotten here; the host is not told to stop it.
    sDownloadName.Empty();
    // ReleaseNodeTexture also drops the textures still decoding for these slots, so this loop must
    // run while the nodes exist.
    for (uint32 i = 0; i < aNodes.GetCount(); ++i)
        for (uint32 slot = 0; slot < kTextureCount; ++slot)
            ReleaseNodeTexture(i, slot);
    oSharedTextures.RemoveAll();
}
}

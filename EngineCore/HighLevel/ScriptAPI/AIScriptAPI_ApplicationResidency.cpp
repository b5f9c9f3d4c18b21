/*
 * Carries out script calls for overlay movies, the audio listener and the residency of models and
 * resources by forwarding them to the current game or to the kernel's two factories. Nothing is
 * kept here between calls: the game or factory is looked up within each call and tested for null
 * before use. Questions about what is loaded go to the factories, while questions about what is
 * referenced go to the game first and then to the pak files.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_ApplicationResidency.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"

namespace Quorin::EngineCore
{
namespace ApplicationResidency
{
namespace
{

Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// A name's folder part, up to its last "/", and the rest.
void SplitName(const String& name, String& folder, const char*& base)
{
    // "a/b/c" has its last slash at 3, so folderLength is 4, folder becomes "a/b/" and base points
    // at "c". Without a slash the folder is empty and base is the whole name. base points into
    // name's own buffer, so name must outlive it and stay unchanged.
    const uint32 slash = name.FindLast("/");
    const uint32 folderLength = slash == kNotFound ? 0 : slash + 1;
    folder.Empty();
    folder.AddData(folderLength, name.GetBuffer());
    base = name.GetBuffer() + folderLength;
}

bool IsInPakFiles(const String& path) { return File::ExistsInPakFiles(path.GetBuffer()) != 0; }
}

bool PlayOverlayExternalMovie(ScriptText path)
{
    // The order matters: the host judges the raw text and its length before the path is turned
    // into a String, and a refusal ends the call before the game sees the path.
    Game* game = CurrentGame();
    return game && Kernel::GetInstance()->GetHost().AcceptScriptFileText("application.playOverlayExternalMovie", path.pText, path.iLength) &&
           game->PlayOverlayExternalMovie(path.ToString());
}

bool PlayOverlayMovie(ScriptText name)
{
    Game* game = CurrentGame();
    return game && game->PlayOverlayMovie(name.ToString());
}

void StopOverlayMovie()
{
    if (Game* game = CurrentGame())
        game->StopOverlayMovie();
}

bool IsOverlayMoviePlaying()
{
    const Game* game = CurrentGame();
    return game && game->IsOverlayMoviePlaying();
}

// A handle that designates nothing puts the default listener back.
bool SetAudioListenerObject(OptionalObject object)
{
    // An empty handle arrives as a null pTarget and is passed on as it is, which is how a script
    // takes its listener back.
    if (Game* game = CurrentGame())
        game->SetAudioListenerObject(object.pTarget);
    return true;
}

ScriptNewHandle<ScriptHandleTable::kKindObject> GetAudioListenerObject()
{
    const Game* game = CurrentGame();
    return {game ? game->GetAudioListenerObject() : nullptr};
}

void ForceModelToStayLoaded(ScriptText name, bool force)
{
    if (Game* game = CurrentGame())
        game->ForceModelToStayLoaded(name.ToString(), force);
}

void ForceResourceToStayLoaded(ScriptText name, uint32 kind, bool force)
{
    // The range test must come before the cast to uint8: a kind of 257 would otherwise wrap to 1
    // and act on another type.
    if (Game* game = CurrentGame(); game && kind < Resource::kTypeCount)
        game->ForceResourceToStayLoaded(uint8(kind), name.ToString(), force);
}

bool IsModelLoaded(ScriptText name)
{
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    return factory && factory->SearchObjectModel(name.ToString());
}

bool IsResourceLoaded(ScriptText name, uint32 kind)
{
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    return factory && factory->IsResourceLoaded(kind, name.ToString(), Kernel::GetInstance()->GetDataRootPath());
}

// Referenced by the game, or shipped as a model file in a mounted pack.
bool IsModelReferenced(ScriptText name)
{
    const Game* game = CurrentGame();
    const String given = name.ToString();
    if (!game)
        return false;
    if (game->IsModelReferenced(given))
        return true;
    // The factory's folder goes between the name's folder and its base, so "Pack/Car" is looked
    // for at root + "Pack/" + factory folder + "Car.mdo". Without a factory that middle part is
    // left out.
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    String folder;
    const char* base = nullptr;
    SplitName(given, folder, base);
    String path(Kernel::GetInstance()->GetRootPath());
    path += folder;
    if (factory)
        path += factory->GetFolder();
    path += base;
    path += ".mdo";
    return IsInPakFiles(path);
}

// Referenced by the game, or shipped in a mounted pack under one of the kind's extensions.
bool IsResourceReferenced(ScriptText name, uint32 kind)
{
    const Game* game = CurrentGame();
    const String given = name.ToString();
    if (!game)
        return false;
    // Only the question to the game needs the narrowed kind. An out-of-range kind skips it and
    // still reaches the extension search below.
    if (kind < Resource::kTypeCount && game->IsResourceReferenced(uint8(kind), given))
        return true;
    // Tries the kind's extensions in index order until one is found in a pak file; a null
    // extension marks the end of the list.
    String path;
    for (uint32 i = 0; const char* extension = ResourceFactory::GetTypeExtensionAt(kind, i); ++i)
    {
        ResourceFactory::BuildNamedFilePath(path, Kernel::GetInstance()->GetRootPath(), given, kind, extension);
        if (IsInPakFiles(path))
            return true;
    }
    return false;
}

// The property is read and answers nothing; a texture is still fetched (and loaded) once.
ScriptOptional<float> GetResourceProperty(ScriptText name, uint32 kind, uint32)
{
    // The fetched texture is released at once, so this call holds no reference to it afterwards.
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (kind == ResourceKind::kTexture && factory)
        if (Resource* texture = factory->GetResource(kind, name.ToString(), Kernel::GetInstance()->GetDataRootPath(), false))
            texture->Release();
    return {};
}

uint32 GetLoadedResourceCount(uint32 kind)
{
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    return factory ? factory->GetLoadedResourceCount(kind) : 0;
}

uint32 GetLoadedModelCount()
{
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    return factory ? factory->GetObjectModelCount() : 0;
}
}
}

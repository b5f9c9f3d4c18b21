/*
 * Lets scripts control a scene's music by passing each call to that scene's sound manager. Music
 * comes either from the scene's own list by index or, through PlayAdditional, from a resource
 * found by name. Stopping is not a separate operation: it plays an index that no list holds, so
 * the manager fades out what is running.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Music.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

namespace Quorin::EngineCore
{
namespace
{
namespace MusicPackage
{
using SceneHandle = ScriptHandle<ScriptHandleTable::kKindScene, Scene>;

// Past every index of a scene's list: fades the music out.
constexpr uint32 kNoMusic = 0xFFFFFFFF;

SceneSoundManager& Music(SceneHandle scene) { return scene->GetSoundManager(); }

// An omitted progress starts the music at its beginning.
void Play(SceneHandle scene, uint32 index, float fadeTime, ScriptOptionalLast<float> initialProgress)
{
    Music(scene).Play(index, fadeTime, initialProgress.bPresent ? initialProgress.oValue : 0.0f);
}

// The fade time is the scripts' to give, but a pause holds the music at once.
void Pause(SceneHandle scene, float) { Music(scene).Pause(true); }
// Ignores the fade time just as Pause does; the parameter only matches the script's argument list.
void Resume(SceneHandle scene, float) { Music(scene).Pause(false); }
// The fade time counts here, since it goes to the manager along with the index that names no
// music.
void Stop(SceneHandle scene, float fadeTime) { Music(scene).Play(kNoMusic, fadeTime, 0.0f); }
void SetVolume(SceneHandle scene, float volume, float fadeTime) { Music(scene).SetVolume(volume, fadeTime); }
float GetPlaybackProgress(SceneHandle scene) { return Music(scene).GetPlaybackProgress(); }

// A music resource by its own name, outside the scene's list; the empty name stops the music.
bool PlayAdditional(SceneHandle scene, ScriptText name, float fadeTime)
{
    // Goes through Stop so the fade still applies, and reports true because silence was what the
    // script asked for.
    if (!name.iLength)
    {
        Stop(scene, fadeTime);
        return true;
    }
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // A missing factory and an unknown name look alike to the script: both give false, and the
    // current music plays on.
    Resource* music = factory ? factory->GetResource(SNDMusic::kResourceType, name.ToString(), String(), false) : nullptr;
    if (!music)
        return false;
    // The manager takes the music before Release drops the reference from the lookup, so the
    // resource is held throughout the handover.
    Music(scene).SetCurrentMusic(static_cast<SNDMusic*>(music), fadeTime, 0.0f);
    music->Release();
    return true;
}

void EnableSpectrumAnalyzer(SceneHandle scene, bool enable) { Music(scene).EnableSpectrumAnalyzer(enable); }
float GetSpectrumLevel(SceneHandle scene, uint32 frequency) { return Music(scene).GetSpectrumLevel(float(frequency)); }

// The "= 0" in the first row states the default that Play applies when the script leaves the
// progress out.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&Play>("music", "play", "", "hScene, nMusicIndex, nFadeTime, nInitialProgress = 0"),
    ScriptAPIRow<&Pause>("music", "pause", "", "hScene, nFadeTime"),
    ScriptAPIRow<&Resume>("music", "resume", "", "hScene, nFadeTime"),
    ScriptAPIRow<&Stop>("music", "stop", "", "hScene, nFadeTime"),
    ScriptAPIRow<&SetVolume>("music", "setVolume", "", "hScene, nVolume, nFadeTime"),
    ScriptAPIRow<&GetPlaybackProgress>("music", "getPlaybackProgress", "nValue", "hScene"),
    ScriptAPIRow<&PlayAdditional>("music", "playAdditional", "bOK", "hScene, sMusicName, nFadeTime")};

// Kept in a second list, with rows marked for Lua only, so the package can hold them apart from
// the functions above.
constexpr ScriptAPIFunction kInternal[] = {
    ScriptAPIRow<&EnableSpectrumAnalyzer, ScriptRowFaces::kLuaOnly>("music", "enableSpectrumAnalyzer", "", "hScene, bEnable", 1),
    ScriptAPIRow<&GetSpectrumLevel, ScriptRowFaces::kLuaOnly>("music", "getSpectrumLevel", "nValue", "hScene, nFrequency", 1)};

constinit const ScriptAPIPackage oPackage("music", ScriptAPIPackage::MakeList(kFunctions), ScriptAPIPackage::MakeList(kInternal));
}
}

const ScriptAPIPackage& AIScriptAPI_Music::GetInstance() { return MusicPackage::oPackage; }
}

#pragma once

#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;
class SNDMusic;
class Scene;

// A scene's music and reverb: the musics its file lists (by position), one of them playing on a music
// channel, a cross-fade when it changes and a fade of the volume. The scene steps it last in every
// step, also while paused, so music keeps fading in a paused scene.
class SceneSoundManager
{
public:
    // The first byte of the scene file's sound section, as written (ignored on read).
    static constexpr uint8 kSectionFormat = 1;

    explicit SceneSoundManager(Scene* scene) : pScene(scene) {}
    ~SceneSoundManager() { Clear(); }
    SceneSoundManager(const SceneSoundManager&) = delete;
    SceneSoundManager& operator=(const SceneSoundManager&) = delete;

    void SetScene(Scene* scene) { pScene = scene; }
    [[nodiscard]] SNDMusic* GetMusic(uint32 index) const;
    // Holds one reference on it; a null music empties the place.
    void SetMusic(uint32 index, SNDMusic* music);
    // The list's music of that index; an index without one fades the music out.
    void Play(uint32 index, float fadeTime, float initialProgress);
    // Cross-fades to `music`, or to silence with null.
    void SetCurrentMusic(SNDMusic* music, float fadeTime, float initialProgress);
    void Pause(bool pause);
    void SetVolume(float volume, float fadeTime);
    [[nodiscard]] float GetPlaybackProgress() const;
    // Reaches the device at the next step.
    void SetReverbLevel(float level) { fReverbLevel = level; }
    [[nodiscard]] float GetReverbLevel() const { return fReverbLevel; }
    // False, with the preset kept, when the device refuses it.
    bool SetReverbPreset(uint32 preset);
    [[nodiscard]] uint32 GetReverbPreset() const { return iReverbPreset; }
    bool EnableSpectrumAnalyzer(bool enable) { return enable; }
    [[nodiscard]] float GetSpectrumLevel(float) const { return 0.0f; }

    void Update(float dt);
    // Silence with the default fades; the list stays.
    void StopMusic();
    void RemoveAllMusics();
    void Clear();

    // The scene file's sound section, which ends at `end`: a format byte, the count, then each music's
    // name. An empty section is an empty list; a list cut short keeps what it read, with a warning.
    bool Load(File& file, uint32 end);
    bool Save(File& file) const;
    // Appends {music, name} of each listed music, each once, when `kind` is music or any kind; with
    // `onlyFlagged`, only musics whose state flags hold. True when anything was appended.
    [[nodiscard]] bool SearchReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const;

    [[nodiscard]] SNDMusic* GetCurrentMusic() const { return pCurrentMusic; }
    [[nodiscard]] SNDMusic* GetNextMusic() const { return pNextMusic; }
    [[nodiscard]] int32 GetCurrentChannel() const { return iCurrentChannel; }
    [[nodiscard]] int32 GetNextChannel() const { return iNextChannel; }
    [[nodiscard]] float GetVolume() const { return fVolume; }

private:
    void ReleaseMusics();

    Scene* pScene;
    IntegerHashTable<SNDMusic*> oMusics;
    SNDMusic* pCurrentMusic = nullptr;
    int32 iCurrentChannel = -1;
    SNDMusic* pNextMusic = nullptr;
    int32 iNextChannel = -1;
    float fFadeDuration = 0.5f;
    float fFadeElapsed = 0.0f;
    float fVolume = 0.0f;
    float fTargetVolume = 1.0f;
    float fVolumeFadeTime = 0.5f;
    float fReverbLevel = 0.0f;
    uint32 iReverbPreset = 0;
};
}

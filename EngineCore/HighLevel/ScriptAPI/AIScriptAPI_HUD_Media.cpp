/*
 * Lets scripts put movies, render maps and pixel maps on HUD components and set up progress bars
 * and sliders. Movies are opened through the kernel's movie manager and handed to the component,
 * and the playback functions then work on whatever movie the component holds, doing nothing or
 * giving 0 when it has none. Named maps and images go through SetNamedResource, whose result some
 * setters turn into a bool and others drop. Numbers are scaled or narrowed here before they reach
 * the component's fields or the script.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Functions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Resources.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore::HUDPackage
{
// Movies ----------------------------------------------------------------------------------------------------

// The previous movie goes whatever follows; `open` gives a new reference or null.
template <typename Open>
static bool ReplaceMovie(HUDElement& component, Open&& open)
{
    component.SetMovie(nullptr);
    MOVMovieManager* manager = Kernel::GetInstance()->GetMOVMovieManager();
    // A missing manager and a failed open both end as null, so the caller gets false and the
    // component is left without a movie.
    MOVMovie* movie = manager ? open(*manager) : nullptr;
    if (!movie)
        return false;
    component.SetMovie(movie);
    // Gives up the reference that `open` returned. It has to come after SetMovie, or the movie
    // could be destroyed before the component receives it.
    movie->Release();
    return true;
}

// The name is the manager's to complete, not the model's folders.
bool SetMovieClip(Component component, ScriptText name)
{
    // Clearing on purpose counts as success and needs no manager, whereas a null movie inside
    // ReplaceMovie counts as failure.
    if (!name.iLength)
    {
        component->SetMovie(nullptr);
        return true;
    }
    return ReplaceMovie(*component.pTarget, [&](MOVMovieManager& manager) { return manager.LoadMovie(name.ToString()); });
}

// A script opens movies of its own game only: the path (or "file://" URL) is confined to the game's folder.
bool SetMovieExternalClip(Component component, ScriptText path)
{
    return ReplaceMovie(*component.pTarget, [&](MOVMovieManager& manager) -> MOVMovie* {
        const KernelHost& host = Kernel::GetInstance()->GetHost();
        String local = path.ToString();
        // The raw text is checked first, then `local` is confined, and only `local` is used from
        // here on. A refusal by either check returns null, so the call fails after the old movie
        // has already been removed.
        if (!host.AcceptScriptFileText("hud.setMovieExternalClip", path.pText, path.iLength) || !host.ConfineToGameFile("hud.setMovieExternalClip", local))
            return nullptr;
        String file("file://");
        file += local;
        return manager.OpenExternalMovie(file);
    });
}

// Scaled by 255, so a progress of 0.5 reads as 127.5. Without a movie the result is 0, which a
// script cannot tell from a movie that has not advanced.
float GetMovieBufferingProgress(MovieComponent movie) { return movie->GetMovie() ? movie->GetMovie()->GetBufferingProgress() * 255.0f : 0.0f; }

float GetMoviePlaybackProgress(MovieComponent movie) { return movie->GetMovie() ? movie->GetMovie()->GetPlaybackProgress() * 255.0f : 0.0f; }

// Scaled by 1000: a cursor of 1.5 reads as 1500.
float GetMoviePlaybackCursor(MovieComponent movie) { return movie->GetMovie() ? movie->GetMovie()->GetPlaybackCursor() * 1000.0f : 0.0f; }

// A negative tolerance turns the key off; the colour is packed unchecked, the tolerance to its byte.
void SetMovieTransparentColor(MovieComponent movie, int32 red, int32 green, int32 blue, int32 tolerance)
{
    MOVMovie* held = movie->GetMovie();
    if (!held)
        return;
    // The casts to unsigned keep the shift by 24 from overflowing a signed int. Red 255, green
    // 128, blue 0 and tolerance 16 pack to 0xFF800010.
    if (tolerance < 0)
        held->DisableTransparentColor();
    else
        held->SetTransparentColor(uint32(red) << 24 | uint32(green) << 16 | uint32(blue) << 8 | (uint32(tolerance) & 0xFF));
}

void PlayMovie(MovieComponent movie)
{
    if (MOVMovie* held = movie->GetMovie())
        held->Play();
}

void PauseMovie(MovieComponent movie)
{
    if (MOVMovie* held = movie->GetMovie())
        held->Pause();
}

// Unlike play and pause, stopping goes through the HUD tree and passes the component, not the
// movie it holds.
void StopMovie(MovieComponent movie) { movie->GetTree()->StopComponentMovie(*movie.pTarget); }

// Replaces the component's primary action; a null target overwrites the earlier action too.
void SetMovieOnStopAction(MovieComponent movie, OptionalAction action) { movie.pTarget->pPrimaryAction = action.pTarget; }

NewComponent GetListItemChildAt(Component list, uint32 row, uint32 column) { return {list->GetListItemChildAt(row, column)}; }

void RemoveListColumnAt(Component list, uint32 column) { list->RemoveListColumnAt(column); }

// Render maps and pixel maps --------------------------------------------------------------------------------

void SetRenderMap(Component component, ScriptText name)
{
    // The lookup result is dropped, so the script is not told whether the name was found.
    SetNamedResource<GFXRenderMap>(name, [&](GFXRenderMap* map) { component->SetRenderMap(map); });
}

String GetRenderMapName(Component component) { return component->GetRenderMap() ? component->GetRenderMap()->GetName() : String(); }

// By the value's type: nil clears, a pixel map handle shares that map, a name loads one (the empty
// name clears, yet fails); anything else fails and changes nothing.
bool SetPixelMap(Component component, ScriptMisnamed<QelX::AIVariable> map)
{
    const QelX::AIVariable& value = map.oValue;
    switch (value.iType)
    {
    case QelX::AIVariable::kTypeNil:
        component->SetPixelMap(nullptr);
        return true;
    case QelX::AIVariable::kTypeHandle:
        // The cast relies on asking for the pixel map kind. A handle that resolves to null leaves
        // the current map in place.
        if (auto* shared = static_cast<GFXPixelMap*>(ScriptValues::ResolveHandle(value.iHandle, ScriptHandleTable::kKindPixelMap)))
        {
            component->SetPixelMap(shared);
            return true;
        }
        return false;
    case QelX::AIVariable::kTypeString:
    {
        // A null pointer is swapped for a literal because the length call would read through it.
        const char* text = value.pString ? value.pString : "";
        const ScriptText name{text, uint32(std::char_traits<char>::length(text))};
        return SetNamedResource<GFXPixelMap>(name, [&](GFXPixelMap* loaded) { component->SetPixelMap(loaded); }) == NameLookup::kSet;
    }
    default:
        return false;
    }
}

String GetPixelMapName(Component component) { return component->GetPixelMap() ? component->GetPixelMap()->GetName() : String(); }

// The handle has the same kind that SetPixelMap resolves, so one component's map can be shared
// with another.
ScriptNewHandle<ScriptHandleTable::kKindPixelMap> GetPixelMap(Component component) { return {component->GetPixelMap()}; }

void SetPixelMapUVOffset(Component component, float u, float v) { component->oPixelMapUVOffset = Vector2(u, v); }

std::tuple<Float<1>, Float<1>> GetPixelMapUVOffset(Component component) { return {{component->oPixelMapUVOffset.x}, {component->oPixelMapUVOffset.y}}; }

// Stored as given, zero and negative factors included.
void SetPixelMapUVScale(Component component, float u, float v) { component->oPixelMapUVScale = Vector2(u, v); }

std::tuple<Float<1>, Float<1>> GetPixelMapUVScale(Component component) { return {{component->oPixelMapUVScale.x}, {component->oPixelMapUVScale.y}}; }

// Progress bars and sliders ---------------------------------------------------------------------------------

// Low eight bits: 256 gives 0, -1 gives 255.
void SetProgressValue(ProgressComponent progress, int32 value) { progress->iProgressValue = uint8(value); }

void SetProgressType(ProgressComponent progress, int32 type) { progress->iProgressType = uint8(type); }

// Keeps the low eight bits, so setting 257 makes GetSliderType return 1.
void SetSliderType(SliderComponent slider, int32 type) { slider->iProgressType = uint8(type); }

uint32 GetSliderType(SliderComponent slider) { return slider->iProgressType; }

// Neither the order of the bounds nor the value is checked again.
void SetSliderRange(SliderComponent slider, int32 first, int32 last)
{
    // Each bound is narrowed to 16 bits: 40000 is stored as -25536.
    slider->iSliderRangeMin = int16(first);
    slider->iSliderRangeMax = int16(last);
}

std::tuple<ScriptOptional<int32>, ScriptOptional<int32>> GetSliderRange(SliderComponent slider)
{
    // Both values are marked present whatever the range is.
    return {{slider->iSliderRangeMin, true}, {slider->iSliderRangeMax, true}};
}

// The minimum wins when the bounds are crossed.
void SetSliderValue(SliderComponent slider, int32 value)
{
    // With a range of 0 to 100, 150 becomes 100. With crossed bounds 10 and 5, 7 is first lowered
    // to 5 and then raised to 10.
    slider->iSliderValue = int16(std::max<int32>(slider->iSliderRangeMin, std::min<int32>(value, slider->iSliderRangeMax)));
}

int32 GetSliderValue(SliderComponent slider) { return slider->iSliderValue; }

bool SetSliderThumbImage(SliderComponent slider, ScriptText name)
{
    // Clearing the image counts as success here, unlike in SetPixelMap; only a name that was not
    // found gives false.
    return SetNamedResource<GFXTexture>(name, [&](GFXTexture* image) { slider->SetSliderThumbImage(image); }) != NameLookup::kMissing;
}
}

/*
 * Carries the client options to and from a game through named environment variables of its main
 * user. Write publishes system facts, option values and display modes, and clears the two message
 * variables. Watch, meant to run once a frame, polls those messages; when the quit message is set
 * it copies the edited variables back into ClientOptions and saves them. Values a game never
 * defined are skipped in Watch, so the matching options keep what they had.
 */
#include "ClientCore/Engine/ClientOptionVariables.h"

#include "ClientCore/Engine/ClientOptions.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/System.h"

#include <climits>
#include <cmath>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
void SetString(GamePlayer& user, const char* name, const String& text)
{
    // A null result drops the text silently, so one missing variable does not stop Write from
    // filling the others.
    if (AIVariable* variable = user.GetEnvironmentVariable(name))
        variable->SetStringValue(text);
}

void SetNumber(GamePlayer& user, const char* name, float value)
{
    if (AIVariable* variable = user.GetEnvironmentVariable(name))
        variable->SetNumberValue(value);
}

void SetBoolean(GamePlayer& user, const char* name, bool value)
{
    if (AIVariable* variable = user.GetEnvironmentVariable(name))
        variable->SetBooleanValue(value);
}

// Looked up without being created.
AIVariable* Find(GamePlayer& user, const char* name)
{
    // The index means something only when the search succeeds. The returned pointer refers to an
    // element inside the container, so callers use it at once and do not keep it.
    auto& variables = user.GetEnvironment().oVariables;
    uint32 index = 0;
    return variables.SearchIndex(name, index) ? &variables.GetAt(index) : nullptr;
}

// True once, when the variable holds true: it is set back to false.
bool TakeMessage(GamePlayer& user, const char* name)
{
    // A variable that was never created counts as a message that was not sent.
    AIVariable* message = Find(user, name);
    if (!message || !message->GetBooleanValue())
        return false;
    // Resetting before the request is served makes it count once; the next frame's Watch finds
    // false until the game sets it again.
    message->SetBooleanValue(false);
    return true;
}

// A script's number cut toward zero; out-of-range values saturate and NaN gives 0.
int32 Truncated(float value)
{
    // NaN has to go first: it fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(value))
        return 0;
    // The bound is 2 to the power 31, which a float holds exactly, while INT_MAX would be rounded
    // up to it. The largest float below it, 2147483520, still fits an int32.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    // Only values that fit get here, so the cast just drops the fraction: 2.9 gives 2 and -2.9
    // gives -2.
    return int32(value);
}

// The store callback runs only when the variable exists, so a missing one leaves its option
// unchanged instead of setting it to 0.
template <typename Store>
void TakeNumber(GamePlayer& user, const char* name, Store store)
{
    if (const AIVariable* variable = Find(user, name))
        store(Truncated(variable->GetNumberValue()));
}
}

bool ClientOptionVariables::Write(Game& game, const ClientOptions* options, int32 runMode)
{
    GamePlayer* main = game.GetPlayer(game.GetMainUserID());
    if (!main)
        return false;
    GamePlayer& user = *main;
    SetString(user, "QelOption.OS", System::GetOSName());
    SetString(user, "QelOption.Language", "US");
    SetString(user, "QelOption.Mode", runMode == kRunModeAbout ? "about" : "options");
    // Without a graphics device the video variable is not written at all.
    if (GFXDevice* device = Kernel::GetInstance()->GetGFXDevice())
    {
        String vendor;
        System::GetGraphicsVendorName(vendor, device);
        SetString(user, "QelOption.Video", vendor);
    }
    SetString(user, "QelOption.Engine", ClientOptions::kEngineVersion);
    String memory;
    memory.Format("%u Mo", System::GetSystemMemorySize());
    SetString(user, "QelOption.Memory", memory);
    SetString(user, "QelOption.Processor", System::GetProcessorName());
    // Null options still leave the system facts above and the cleared messages below.
    if (options)
    {
        SetBoolean(user, "QelOption.FailSafeForced", options->IsFailsafe());
        SetNumber(user, "QelOption.AALevel", float(options->GetAALevel()));
        SetNumber(user, "QelOption.PostRELevel", float(options->GetPostRELevel()));
        SetNumber(user, "QelOption.ShadowLevel", float(options->GetShadowLevel()));
        SetNumber(user, "QelOption.ReflectLevel", float(options->GetReflectLevel()));
        SetNumber(user, "QelOption.RenderType", float(options->GetEffectiveRenderLevel()));
        // The size shown is already bounded by the display: 2560 asked on a 1920 wide mode is
        // written as 1920.
        SetNumber(user, "QelOption.FullWidth", float(options->GetEffectiveWidth()));
        SetNumber(user, "QelOption.FullHeight", float(options->GetEffectiveHeight()));
        const auto& modes = options->GetDisplayModes();
        for (uint32 i = 0; i < modes.GetCount(); ++i)
        {
            String name, size;
            // The list index is part of the variable's name: a first mode of 1920 by 1080 becomes
            // "QelOption.Res0" with the text "1920x1080".
            name.Format("QelOption.Res%u", i);
            size.Format("%ux%u", unsigned(modes[i].iWidth), unsigned(modes[i].iHeight));
            SetString(user, name.GetBuffer(), size);
        }
        SetNumber(user, "QelOption.SoundLevel", float(options->GetSoundLevel()));
        SetNumber(user, "QelOption.MusicLevel", float(options->GetMusicLevel()));
        SetBoolean(user, "QelOption.EmptyCacheOnQuit", options->IsEmptyCacheOnQuit());
    }
    // Both messages start as false, so the first Watch cannot serve a request left over from
    // before.
    SetBoolean(user, "QelOption.Message_QuitOnOK", false);
    SetBoolean(user, "QelOption.Message_ClearCacheNow", false);
    return true;
}

bool ClientOptionVariables::Watch(Game& game, ClientOptions& options)
{
    GamePlayer* user = game.GetPlayer(game.GetMainUserID());
    if (!user)
        return false;
    // Taken before the early return below, so a request to empty the cache is served even when the
    // game is not confirming its options. The emptying itself is left to the caller.
    const bool emptyCache = TakeMessage(*user, "QelOption.Message_ClearCacheNow");
    // Until the game confirms, its edits stay in the variables and the options are not touched.
    if (!TakeMessage(*user, "QelOption.Message_QuitOnOK"))
        return emptyCache;
    TakeNumber(*user, "QelOption.FullWidth", [&](int32 v) { options.SetResWidth(uint16(v)); });
    TakeNumber(*user, "QelOption.FullHeight", [&](int32 v) { options.SetResHeight(uint16(v)); });
    TakeNumber(*user, "QelOption.RenderType", [&](int32 v) { options.SetRenderLevel(v); });
    TakeNumber(*user, "QelOption.AALevel", [&](int32 v) { options.SetAALevel(v); });
    TakeNumber(*user, "QelOption.ShadowLevel", [&](int32 v) { options.SetShadowLevel(v); });
    TakeNumber(*user, "QelOption.PostRELevel", [&](int32 v) { options.SetPostRELevel(v); });
    TakeNumber(*user, "QelOption.ReflectLevel", [&](int32 v) { options.SetReflectLevel(v); });
    TakeNumber(*user, "QelOption.MusicLevel", [&](int32 v) { options.SetMusicLevel(v); });
    TakeNumber(*user, "QelOption.SoundLevel", [&](int32 v) { options.SetSoundLevel(v); });
    if (const AIVariable* variable = Find(*user, "QelOption.EmptyCacheOnQuit"))
        options.SetEmptyCacheOnQuit(variable->GetBooleanValue());
    // The empty path makes Save fall back to the configuration path, and true makes it write even
    // when that file has no entries yet.
    options.Save(String(), true);
    return emptyCache;
}
}

/*
 * Gives scripts and plug-ins access to the running game, its current user, and the kernel services
 * around them. Nearly everything starts at CurrentGame, CurrentUser or CurrentUserScene, which
 * look the object up afresh on each call, and a missing one gives a neutral answer or leaves the
 * call without effect. Work on AI variables and environment variables goes on to helpers of other
 * packages, while cameras, viewport, timing and options are handled here. The tables at the end
 * bind the functions to their script names and sort them into public, internal, retired and
 * plug-in lists, from which one constant package is built.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptVariant.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_ApplicationResidency.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Environment.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptValue.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
namespace ApplicationPackage
{
// An option's value: a boolean as 1 or 0, a number as itself, anything else (a number given as text
// too) as 0.
struct OptionValue
{
    // Also the value an option gets when the argument is of a type that has no number in it.
    float fNumber = 0.0f;
};
}
}

// The unnamed namespace is closed before this and opened again after it, because a specialization
// of ScriptFaces' template has to stand in a namespace that encloses ScriptFaces. It must also
// come before the rows that use OptionValue, or the general template would be chosen for them.
template <>
struct ScriptFaces::Argument<ApplicationPackage::OptionValue>
{
    template <typename S>
    static ApplicationPackage::OptionValue Read(const S& source, int index, bool& valid)
    {
        // Reads through the existing variant reader, which also decides `valid`, so the different
        // script faces share the conversion below.
        const QelX::AIVariable value = Argument<QelX::AIVariable>::Read(source, index, valid);
        // Lets a script pass true or false to an option that is stored as a number.
        if (value.iType == QelX::AIVariable::kTypeBoolean)
            return {value.iBoolean ? 1.0f : 0.0f};
        return {value.iType == QelX::AIVariable::kTypeNumber ? value.fNumber : 0.0f};
    }
};

namespace
{
namespace ApplicationPackage
{
using UserHandle = ScriptHandle<ScriptHandleTable::kKindUser, GamePlayer>;
using ObjectHandle = ScriptHandle<ScriptHandleTable::kKindObject, Object>;
using NewUser = ScriptNewHandle<ScriptHandleTable::kKindUser>;
using NewObject = ScriptNewHandle<ScriptHandleTable::kKindObject>;
using NewScene = ScriptNewHandle<ScriptHandleTable::kKindScene>;

// Names 1 as the default for the ratio and the time factor below, both of which scale something
// and would wipe it out at 0.
struct OneValue
{
    static constexpr float kValue = 1.0f;
};
using One = ScriptDefaulted<float, OneValue>;

// Null while no game runs, so the functions below test it. The result is not kept between calls,
// since the kernel's current game can change.
Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

GamePlayer* CurrentUser()
{
    const Game* game = CurrentGame();
    // Goes through the game's main user ID, so a game can be there while this is still null. A
    // non-null user in turn proves that there is a game.
    return game ? game->GetPlayer(game->GetMainUserID()) : nullptr;
}

Scene* CurrentUserScene()
{
    const GamePlayer* user = CurrentUser();
    // Null both without a user and for a user who has no scene yet.
    return user ? user->GetScene() : nullptr;
}

// The game and its users -----------------------------------------------------------------------------

String GetName() { return CurrentGame() ? CurrentGame()->GetName() : String(); }

// An empty text stands for having no game.
String GetUniqueIdentifier() { return CurrentGame() ? CurrentGame()->GetUniqueIdentifier() : String(); }

String GetPackDirectory()
{
    if (!CurrentGame())
        return String();
    // Works on a copy, so the edits below do not touch the game's own path.
    String directory(CurrentGame()->GetPackDirectory());
    // Must come before the trim, or a closing backslash would not be seen as a slash:
    // "C:\Games\Pack\" becomes "C:/Games/Pack/" and then "C:/Games/Pack".
    directory.Replace('\\', '/');
    directory.TrimRight("/");
    return directory;
}

void FlushAIEvents()
{
    // The message manager is tested apart from the game, since a game may have none.
    if (Game* game = CurrentGame(); game && game->GetMessageManager())
        game->GetMessageManager()->FlushAIMessages();
}

uint32 GetUserCount() { return CurrentGame() ? CurrentGame()->GetPlayerCount() : 0; }

// Takes a position in the game's list, where GetUser takes the user's ID. The two numbers need not
// agree.
NewUser GetUserAt(uint32 index) { return {CurrentGame() ? CurrentGame()->GetPlayerAt(index) : nullptr}; }

// Looks up by ID; an ID that no user carries leads to an empty handle.
NewUser GetUser(uint32 id) { return {CurrentGame() ? CurrentGame()->GetPlayer(id) : nullptr}; }

NewUser CreateUser()
{
    Game* game = CurrentGame();
    // No ID is chosen here: the constants leave the choice of the user's ID and of the object IDs
    // to the game.
    return {game ? game->CreatePlayer(Game::kAnyUserID, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID) : nullptr};
}

void DestroyUser(UserHandle user)
{
    Game* game = CurrentGame();
    // A remote user and the current user are left alone without a message. Destroying the current
    // one would pull away the user that the rest of this package works on.
    if (game && user->IsLocal() && user.pTarget != CurrentUser())
        game->DestroyPlayer(user->GetID());
}

NewUser GetCurrentUser() { return {CurrentUser()}; }

// The current user's scene ----------------------------------------------------------------------------

NewScene GetCurrentUserScene() { return {CurrentUserScene()}; }

// The scene is tested first, because a user without a scene is an ordinary state and gives an
// empty name.
String GetCurrentUserSceneName() { return CurrentUserScene() ? CurrentUserScene()->GetName() : String(); }

// A name with a "/" before its last character names a scene the game may not hold yet: it is
// referenced (and loaded) first.
bool NamesUnheldScene(const String& name)
{
    // The first slash is enough for the test, as the question is only whether some text follows
    // it.
    const uint32 slash = name.FindFirst("/");
    // "pack/Level" has its slash at 4 and 5 < 10, so it counts as unheld. "Level/" has it at 5 and
    // 6 < 6 fails, and "Level" has none, so both are looked up among the scenes the game holds.
    return slash != kNotFound && slash + 1 < name.GetCharCount();
}

bool SetCurrentUserScene(ScriptText name, ScriptOptionalLast<ScriptText> streamingURL)
{
    GamePlayer* user = CurrentUser();
    if (!user)
        return false;
    // Made once and used for both name parameters as well as for the unheld test, so they agree.
    const String given = name.ToString();
    // Lives to the end of the function because the call below receives its address.
    const String folder = streamingURL.oValue.ToString();
    // The pointer is null when the script left the URL out, which keeps that case apart from an
    // empty URL given on purpose.
    return user->ChangeScene(given, given, NamesUnheldScene(given), GamePlayer::SceneChangeLog::kCurrentUser, streamingURL.bPresent ? &folder : nullptr);
}

using TableHandle = ScriptOptionalHandle<ScriptHandleTable::kKindTable, AIVariable::Table>;

// The scene is found as setCurrentUserScene finds it; the table's texts, each once, name the models
// to preload with it; 1 to 255 files a frame.
bool StartCurrentUserScenePreloading(ScriptText name, ScriptOptional<TableHandle> models, ScriptOptional<float> filesPerFrame)
{
    // Not tested on its own: the user is found through the game, so the user test below covers
    // both.
    Game* game = CurrentGame();
    GamePlayer* user = CurrentUser();
    if (!user)
        return false;
    const String given = name.ToString();
    // The word a script's reference to a scene carries in the game's table.
    constexpr uint32 kScriptSceneWord = 3;
    // The reference has to be added before the lookup that follows, which searches the referenced
    // scenes only.
    if (NamesUnheldScene(given))
        game->AddReferencedScene(given, kScriptSceneWord);
    // The key is the CRC-32 of the name's bytes as given, so the spelling must match the
    // referenced name byte for byte.
    Scene* scene = game->GetReferencedScene(Crc32::Compute(given.GetCharCount(), given.GetBuffer(), 0));
    if (!scene)
        return false;
    // The user is already in that scene, so there is nothing to preload and the request counts as
    // fulfilled. The extra models and the rate are not looked at in this case.
    if (scene == user->GetScene())
        return true;
    // Collects copies of the names. A table holding "A", 5, "B", "A" gives "A" and "B": the number
    // is passed over and the repeat is found by the search.
    Array<String> names;
    // A missing argument and a handle without a table both give null, which leaves the list empty
    // and preloads the scene alone.
    if (const AIVariable::Table* table = models.bPresent ? models.oValue.pTarget : nullptr)
        for (const AIVariable& element : *table)
            if (element.GetType() == AIVariable::kTypeString && names.Find(element.GetStringValue()) == kNotFound)
                names.Add(element.GetStringValue());
    constexpr float kMaxFilesPerFrame = 255.0f;
    // Without an argument one file a frame is loaded.
    const float files = filesPerFrame.bPresent ? filesPerFrame.oValue : 1.0f;
    // The negated comparison also sends NaN to 1, which `files <= 1.0f` would let through. The
    // upper limit is applied before the cast, since converting a float too large for the integer
    // type is undefined. So 0.2 gives 1, 2.9 gives 2 and 300 gives 255.
    const uint32 rate = !(files > 1.0f) ? 1u : files >= kMaxFilesPerFrame ? uint32(kMaxFilesPerFrame) : uint32(files);
    if (!user->StartScenePreloading(scene, names, rate))
        return false;
    // Logged only after the user accepted the preloading, so the line marks a start and not an
    // attempt.
    Log::MessageF(LogCategory::kScripting, "Preloading current user scene : '%s'", LogName(given).GetBuffer());
    return true;
}

ScriptDefaulted<float, AIScriptMinusOne> GetCurrentUserScenePreloadingStatus()
{
    const GamePlayer* user = CurrentUser();
    // Here -1 tells a script that there is no user, apart from a status of 0.
    return {user ? user->GetScenePreloadingStatus() : -1.0f};
}

NewObject GetCurrentUserSceneTaggedObject(ScriptText tag)
{
    const Scene* scene = CurrentUserScene();
    // The search covers the current user's scene alone, and an unknown tag gives an empty handle
    // like a missing scene does.
    return {scene ? scene->FindTaggedObject(tag.ToString()) : nullptr};
}

// Reachable only under its retired script name, in the list of deprecated functions below.
NewObject GetCurrentUserMainObject() { return {CurrentUser() ? CurrentUser()->GetMainObject() : nullptr}; }

// The current user's AI ---------------------------------------------------------------------------------

AIInstance* FindUserInstance(ScriptText model)
{
    const GamePlayer* user = CurrentUser();
    // The last argument asks for the bare model name, so a script names the model without its
    // folders. The length goes along with the pointer, which lets the comparison cover the whole
    // text.
    return user ? AIScriptAPI_AI::FindInstance(user->GetAIController(), model.pText, model.iLength, true) : nullptr;
}

// Shared by the getter and the setter so that both address the same variable. The result belongs
// to the instance and must not be freed here.
AIVariable* FindUserVariable(ScriptText model, ScriptText variable)
{
    AIInstance* instance = FindUserInstance(model);
    return instance ? AIScriptAPI_AI::GetInstanceVariable(instance, variable.ToString()) : nullptr;
}

// Wraps the pointer even when it is null, so a missing user, model or variable becomes a variant
// without a source and not an error.
AIScriptVariant GetCurrentUserAIVariable(ScriptText model, ScriptText variable) { return {FindUserVariable(model, variable)}; }

bool SetCurrentUserAIVariable(ScriptText model, ScriptText variable, QelX::AIVariable value)
{
    AIVariable* target = FindUserVariable(model, variable);
    // False means that the variable was not found or that the value could not be converted; the
    // script cannot tell which. The conversion writes straight into the instance's variable.
    return target && AINativeValues::FromNative(value, *target);
}

String GetCurrentUserAIState(ScriptText model)
{
    const AIInstance* instance = FindUserInstance(model);
    // Null can also come from an instance that was found, when it has no current state; the script
    // then gets an empty text just as for an unknown model.
    const String* state = instance ? instance->GetCurrentStateName() : nullptr;
    return state ? *state : String();
}

// The current user's cameras ------------------------------------------------------------------------------

NewObject GetCurrentUserMainCamera() { return {CurrentUser() ? CurrentUser()->GetDefaultCamera() : nullptr}; }

NewObject GetCurrentUserActiveCamera()
{
    const GamePlayer* user = CurrentUser();
    if (!user)
        return {};
    // The active camera is an override and may be null, in which case the user's default camera is
    // in use and is what the script gets.
    return {user->GetActiveCamera() ? user->GetActiveCamera() : user->GetDefaultCamera()};
}

void SetCurrentUserActiveCamera(ObjectHandle camera)
{
    // An object that is not a camera is ignored and the former camera stays active.
    if (GamePlayer* user = CurrentUser(); user && camera->HasType(Object::kTypeCamera))
        user->SetActiveCamera(camera.pTarget);
}

void ResetCurrentUserActiveCamera()
{
    if (GamePlayer* user = CurrentUser())
        user->SetActiveCamera(nullptr);
}

// The viewport -----------------------------------------------------------------------------------------------

// What the device's current render target gives the viewport functions.
struct ViewportMeasures
{
    // The defaults describe having no render target: a surface of 0 makes width and height 0,
    // while the fractions and the pixel aspect stay neutral at 1.
    float fSurfaceWidth = 0.0f;
    float fSurfaceHeight = 0.0f;
    float fWidthFraction = 1.0f;
    float fHeightFraction = 1.0f;
    float fPixelAspect = 1.0f;
    bool bQuarterTurn = false;

    // Takes a fresh reading on each call, so a resized or rotated screen shows in the next answer.
    static ViewportMeasures Read()
    {
        ViewportMeasures measures;
        const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
        const GFXRenderTarget* target = device ? device->GetCurrentRenderTarget() : nullptr;
        // No device and no current target end the same way, with the defaults above.
        if (!target)
            return measures;
        measures.fSurfaceWidth = target->GetSurfaceWidth();
        measures.fSurfaceHeight = target->GetSurfaceHeight();
        // Elements 2 and 3 of the viewport are its width and height as fractions of the surface,
        // so they have to be multiplied by the surface size to get pixels.
        measures.fWidthFraction = target->GetViewport()[2];
        measures.fHeightFraction = target->GetViewport()[3];
        measures.fPixelAspect = device->GetPixelAspectRatio();
        // Only a turn by a quarter exchanges the sides; at 0 or 180 degrees width stays width.
        measures.bQuarterTurn = device->GetScreenRotation() == 90 || device->GetScreenRotation() == -90;
        return measures;
    }

    // The surface keeps its own orientation, so a turned screen takes its width from the surface's
    // height. On a 1920 by 1080 surface with fractions 0.5 and 1 the result is 960 by 1080
    // unturned and 1080 by 960 turned.
    float Width() const { return bQuarterTurn ? fHeightFraction * fSurfaceHeight : fWidthFraction * fSurfaceWidth; }
    float Height() const { return bQuarterTurn ? fWidthFraction * fSurfaceWidth : fHeightFraction * fSurfaceHeight; }
};

One GetCurrentUserViewportAspectRatio()
{
    // The default of One answers here, so a script that multiplies by the ratio gets an unchanged
    // value.
    if (!CurrentUser())
        return {};
    const ViewportMeasures measures = ViewportMeasures::Read();
    // Covers a missing target too, whose surface stays 0, and keeps the surface height out of the
    // division below as a zero.
    if (measures.fSurfaceWidth == 0.0f || measures.fSurfaceHeight == 0.0f)
        return {};
    // Uses the unturned sides, as the turn is applied at the end. The surface height is already
    // known not to be 0, which leaves the fraction to be tested here.
    float ratio = measures.fHeightFraction > 0.0f
                      ? (measures.fWidthFraction * measures.fSurfaceWidth) / (measures.fHeightFraction * measures.fSurfaceHeight)
                      : 1.0f;
    // Applied before the inversion, because it belongs to the unturned surface and has to be
    // turned over together with the ratio.
    ratio *= measures.fPixelAspect;
    // A full 1920 by 1080 viewport with square pixels gives 1.778, and 0.5625 after a quarter
    // turn. A ratio close to 0 stays 0 instead of growing to a huge number or dividing by zero.
    if (measures.bQuarterTurn)
        ratio = std::fabs(ratio) < 1e-6f ? 0.0f : 1.0f / ratio;
    return {ratio};
}

// The user is only a condition here; the size itself comes from the device's current render
// target.
float GetCurrentUserViewportWidth() { return CurrentUser() ? ViewportMeasures::Read().Width() : 0.0f; }

float GetCurrentUserViewportHeight() { return CurrentUser() ? ViewportMeasures::Read().Height() : 0.0f; }

// To the download cache as a texture, or to the host as a file; the size follows the screen's turn.
bool SaveViewport(ScriptText name, uint32 width, uint32 height, bool toTexture)
{
    Game* game = CurrentGame();
    if (!game)
        return false;
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    // The script gives the size as seen on the turned screen while the surface is not turned, so
    // 800 by 600 becomes 600 by 800 before saving. Without a device there is no rotation to follow
    // and the size is passed on as it is.
    if (device && (device->GetScreenRotation() == 90 || device->GetScreenRotation() == -90))
        std::swap(width, height);
    // `toTexture` picks the destination, and the result tells whether the game took the request.
    return game->SaveViewportToTexture(name.ToString(), toTexture, width, height);
}

bool SaveCurrentUserViewportToTexture(ScriptText name, uint32 width, uint32 height) { return SaveViewport(name, width, height, true); }

// Drops the result, as this retired function has no return value for scripts.
void SaveCurrentUserScreen(ScriptText name, uint32 width, uint32 height) { SaveViewport(name, width, height, false); }

// Plug-ins -------------------------------------------------------------------------------------------------------

bool IsPluginRegistered(ScriptText name) { return CurrentGame() && CurrentGame()->IsNativePluginRegistered(name.ToString()); }

// The name picks a plug-in folder directly under the game's plug-in folder: the game refuses any
// name that would lead elsewhere, and a name cut short by a NUL is refused here.
bool RegisterNativePlugin(ScriptText identifier)
{
    // A NUL inside the text makes strlen stop early: "abc\0def" has 7 bytes but a length of 3
    // here. Without the test, code that reads up to the NUL could see another name than the one
    // the script gave.
    if (std::strlen(identifier.pText) != identifier.iLength)
        return false;
    Game* game = CurrentGame();
    // The script gets the game's own verdict; nothing is registered without a game.
    return game && game->RegisterNativePlugin(identifier.ToString());
}

// The current user's environment -------------------------------------------------------------------------------

uint32 GetCurrentUserEnvironmentVariableCount() { return CurrentUser() ? CurrentUser()->GetEnvironment().oVariables.GetCount() : 0; }

String GetCurrentUserEnvironmentVariableNameAt(uint32 index)
{
    // The index goes on unchecked, since the environment helper answers for its range.
    return CurrentUser() ? AIScriptAPI_Environment::GetVariableNameAt(*CurrentUser(), index) : String();
}

void SetCurrentUserEnvironmentVariable(ScriptText name, ScriptArguments value)
{
    // The value travels as the raw argument and not as a converted type, so the helper can look at
    // its type and log the given message when it cannot store it.
    if (GamePlayer* user = CurrentUser())
        AIScriptAPI_Environment::SetVariable(*user, name, value, "application.setCurrentUserEnvironmentVariable : invalid variable type.");
}

AIScriptVariant GetCurrentUserEnvironmentVariable(ScriptText name)
{
    // An empty variant stands for having no user; with one, the helper decides what an unknown
    // name gives.
    return CurrentUser() ? AIScriptAPI_Environment::GetVariable(*CurrentUser(), name) : AIScriptVariant();
}

void UnsetCurrentUserEnvironmentVariable(ScriptText name)
{
    // Serves the current name and the retired removeCurrentUserEnvironmentVariable, which are
    // bound to this same function.
    if (GamePlayer* user = CurrentUser())
        AIScriptAPI_Environment::UnsetVariable(*user, name);
}

void ClearCurrentUserEnvironment()
{
    // Passed to the user as one operation, so no names are needed.
    if (GamePlayer* user = CurrentUser())
        user->ClearEnvironment();
}

// The user is tested first, so false means no user or a failed save.
bool SaveCurrentUserEnvironment() { return CurrentUser() && CurrentUser()->SaveEnvironment(); }

bool LoadCurrentUserEnvironment(ScriptText name)
{
    // The order matters: the name is checked while it still has its length, and only a name that
    // passes is made into a String and loaded. A refused name gives false, as a failed load does.
    return CurrentUser() && AIScriptAPI_Environment::IsWholeName(name) && CurrentUser()->LoadEnvironment(name.ToString());
}

// The environment's name, title and description.
template <String GamePlayer::Environment::*Field>
void SetCurrentUserEnvironmentText(ScriptText text)
{
    // The pointer to member picks the field at compile time, so one body serves three script
    // functions. A refused text leaves the old value in place. The field alone is changed; saving
    // is a separate call.
    if (GamePlayer* user = CurrentUser(); user && AIScriptAPI_Environment::IsWholeName(text))
        user->GetEnvironment().*Field = text.ToString();
}

String GetCurrentUserEnvironmentName() { return CurrentUser() ? CurrentUser()->GetEnvironment().sName : String(); }

ScriptDefaulted<uint32, AIScriptStatusNone> GetCurrentUserEnvironmentVariableStatus(ScriptText name)
{
    // Without a user the answer is the default named by AIScriptStatusNone and not 0, which
    // scripts know as kStatusReady and would take for a finished operation.
    return CurrentUser() ? ScriptDefaulted<uint32, AIScriptStatusNone>{AIScriptAPI_Environment::GetVariableStatus(*CurrentUser(), name)}
                         : ScriptDefaulted<uint32, AIScriptStatusNone>{};
}

// The host's single-variable save or load; its answer reaches scripts through the variable's status.
template <bool (GamePlayer::*Operation)(const String&)>
void CurrentUserEnvironmentVariableOperation(ScriptText name)
{
    // Any result of the operation is dropped on purpose, because the script function returns
    // nothing and is meant to be followed by a query of the status. A refused name starts no
    // operation.
    if (GamePlayer* user = CurrentUser(); user && AIScriptAPI_Environment::IsWholeName(name))
        (user->*Operation)(name.ToString());
}

void SetCurrentUserEnvironmentURL(ScriptText url)
{
    // The URL is held by the kernel and not by the user or the game, so it is not bound to one
    // user; the game test only decides whether scripts may change it now.
    if (CurrentGame())
        Kernel::GetInstance()->SetEnvironmentURL(url.ToString());
}

// Follows the same condition as the setter, so no URL is shown while there is no game.
String GetCurrentUserEnvironmentURL() { return CurrentGame() ? Kernel::GetInstance()->GetEnvironmentURL() : String(); }

// Frame time ------------------------------------------------------------------------------------------------------

// A getter of the game's timing, 0 without a game.
template <float (Game::*Getter)() const>
float GetTiming()
{
    // The getter is a template argument, which gives each timing function its own instance with
    // the call fixed at compile time.
    const Game* game = CurrentGame();
    return game ? (game->*Getter)() : 0.0f;
}

// Without a game the default of One answers, since a factor of 1 leaves times unchanged.
One GetFrameTimeFactor() { return CurrentGame() ? One{CurrentGame()->GetFrameTimeFactor()} : One{}; }

// A setter of the game's timing; the game applies the limits.
template <auto Setter, typename Value>
void SetTiming(Value value)
{
    // `Value` is written out in each row because it decides how the script's argument is read:
    // resetAverageFrameTime takes a whole count, the times take a float and the average switch a
    // boolean.
    if (Game* game = CurrentGame())
        (game->*Setter)(value);
}

bool GetUseAverageFrameTime() { return CurrentGame() && CurrentGame()->GetUseAverageFrameTime(); }

// Reads the kernel's data root path, with the game as a condition only. Plug-ins do not get this
// function, as its row is for Lua alone.
String GetDataProfileName() { return CurrentGame() ? Kernel::GetInstance()->GetDefaultDataRootPath() : String(); }

// The profile becomes the data root of the restarted game: a name from a script stays inside the
// data folder (no "..", no absolute path, no scheme, no NUL), or the game keeps its profile.
bool IsConfinedProfileName(ScriptText name)
{
    const String text = name.ToString();
    // An empty name passes without further tests. Otherwise the length test must hold first, since
    // the later ones work on the text; "C:data" then fails on the colon, and what is left has to
    // be a confined path.
    return name.iLength == 0 ||
           (std::strlen(name.pText) == name.iLength && text.FindFirst(":") == kNotFound && FileUtils::IsConfinedPath(text));
}

void Restart(ScriptOptional<ScriptText> dataProfileName)
{
    // Without a game there is nothing to restart, and a given profile name is dropped without a
    // message.
    Game* game = CurrentGame();
    if (!game)
        return;
    // Set before the restart below, which is what brings the new profile into use. Leaving the
    // argument out keeps the current profile.
    if (dataProfileName.bPresent && IsConfinedProfileName(dataProfileName.oValue))
        game->SetDataProfileName(dataProfileName.oValue.ToString());
    else if (dataProfileName.bPresent)
        Log::WarningF(LogCategory::kScripting, "application.restart : data profile name '%s' refused, it leaves the data folder", LogName(dataProfileName.oValue.pText, dataProfileName.oValue.iLength).GetBuffer());
    // Also reached after a refused name: the game still restarts, with the profile it had.
    game->Restart();
}

void Quit()
{
    // Hands the request to the game; a call without a game has no effect.
    if (Game* game = CurrentGame())
        game->Quit();
}

// Engine options ---------------------------------------------------------------------------------------------------

enum class OptionKind : uint8
{
    kUnsigned,
    kSigned,
    kFloat
};

// An option is kept as one 32-bit word, and this says how the word is to be understood. SetOption
// and GetOption must both ask it, or a value would be written in one form and read in another.
OptionKind KindOf(uint32 option)
{
    // The one option that may be negative, so it has to be told apart from the plain unsigned
    // ones.
    if (option == kOptionNetworkStreams)
        return OptionKind::kSigned;
    // An option with fractions that is missing here would be cut to a whole number when stored.
    // The distortion options are tested as a range, so their numbers must stay together between
    // the first coefficient and the vertical center offset.
    const bool floating = option == kOptionTexturesMipmapBias || option == kOptionStereoscopic3DSeparation || option == kOptionStereoscopic3DConvergence ||
                          option == kOptionDynamicShadowsDepthBias ||
                          (option >= kOptionStereoscopic3DDistortionCoefficient0 && option <= kOptionStereoscopic3DDistortionCenterOffsetY);
    return floating ? OptionKind::kFloat : OptionKind::kUnsigned;
}

void SetOption(uint32 option, OptionValue value)
{
    Game* game = CurrentGame();
    // The option number comes straight from the script, so it is checked before it is used for the
    // table; one outside the range is ignored.
    if (!game || option >= Game::kOptionCount)
        return;
    const float number = value.fNumber;
    uint32 word = 0;
    switch (KindOf(option))
    {
    // Keeps the exact bits of the float: 0.5 is stored as 0x3F000000, where a conversion to an
    // integer would leave 0.
    case OptionKind::kFloat: word = std::bit_cast<uint32>(number); break;
    // Goes through a signed number, so -1 is stored as 0xFFFFFFFF and can be read back as -1.
    case OptionKind::kSigned: word = uint32(ScriptValues::ToInt32(number)); break;
    // Uses the scripting layer's conversion and not a plain cast, which would be undefined for a
    // negative or too large float.
    case OptionKind::kUnsigned: word = ScriptValues::ToUInt32(number); break;
    }
    game->SetOption(option, word, true);
}

float GetOption(uint32 option)
{
    const Game* game = CurrentGame();
    // An unknown option reads as 0, which a script cannot tell from an option that is set to 0.
    if (!game || option >= Game::kOptionCount)
        return 0.0f;
    const uint32 word = game->GetOption(option);
    switch (KindOf(option))
    {
    // The reverse of the bit copy in SetOption; reading 0x3F000000 as a number would give
    // 1056964608 and not 0.5.
    case OptionKind::kFloat: return std::bit_cast<float>(word);
    // The cast to a signed type has to come before the one to float: 0xFFFFFFFF then gives -1 and
    // not about 4.29 billion.
    case OptionKind::kSigned: return float(int32(word));
    case OptionKind::kUnsigned: break;
    }
    // A float holds whole numbers exactly up to 2 to the power of 24, so a larger word may come
    // back rounded: 16777217 is read as 16777216.
    return float(word);
}

// Plug-ins only ------------------------------------------------------------------------------------

// (0, 0): the texture object of the main target's retained backing frame being read, for plug-ins
// that draw with it (the device's texture, not a script handle); nothing while offscreen rendering
// with retained backing is off, or for other arguments.
int GetRetainedBackingTextureHandle(int count, const QelX::AIVariable* inputs, QelX::AIVariable* outputs)
{
    // The count is tested before the inputs are touched, since a plug-in may pass fewer than two.
    // The return value is the number of outputs written, so 0 here means no result and leaves
    // `outputs` alone.
    if (count < 2 || int32(ScriptValues::NativeNumber(inputs[0])) != 0 || int32(ScriptValues::NativeNumber(inputs[1])) != 0)
        return 0;
    // Takes the main target and not the device's current one, which the viewport functions use and
    // which can be another target while a frame is drawn.
    const GFXRenderTarget* target = Kernel::GetInstance()->GetMainRenderTarget();
    const GFXTexture* texture = target ? target->GetRetainedBackingTexture() : nullptr;
    // Covers both a missing main target and a target that keeps no backing texture.
    if (!texture)
        return 0;
    // Written only on the way that returns 1, so the count always matches what was stored.
    outputs[0].SetHandleValue(texture->GetDeviceHandle());
    return 1;
}

// Tables -------------------------------------------------------------------------------------------------------------

constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetName>("application", "getName", "sName"),
    ScriptAPIRow<&GetUniqueIdentifier>("application", "getUniqueIdentifier", "sIdentifier"),
    ScriptAPIRow<&GetPackDirectory>("application", "getPackDirectory", "sDirectory"),
    ScriptAPIRow<&FlushAIEvents>("application", "flushAIEvents"),
    ScriptAPIRow<&GetUserCount>("application", "getUserCount", "nCount"),
    ScriptAPIRow<&GetUserAt>("application", "getUserAt", "hUser", "nIndex"),
    ScriptAPIRow<&GetUser>("application", "getUser", "hUser", "nID"),
    ScriptAPIRow<&CreateUser>("application", "createUser", "hUser"),
    ScriptAPIRow<&DestroyUser>("application", "destroyUser", "", "hUser"),
    ScriptAPIRow<&GetCurrentUser>("application", "getDefaultUser", "hUser"),
    // One native callback serves both names: plug-ins know it as getDefaultUser.
    ScriptAPIRow<&GetCurrentUser, ScriptRowFaces::kLuaOnly>("application", "getCurrentUser", "hUser"),
    ScriptAPIRow<&GetCurrentUserScene>("application", "getCurrentUserScene", "hScene"),
    ScriptAPIRow<&GetCurrentUserSceneName>("application", "getCurrentUserSceneName", "sName"),
    ScriptAPIRow<&SetCurrentUserScene>("application", "setCurrentUserScene", "bOK", "sName, sStreamingURL"),
    ScriptAPIRow<&GetCurrentUserSceneTaggedObject>("application", "getCurrentUserSceneTaggedObject", "hObject", "sObjectTag"),
    ScriptAPIRow<&StartCurrentUserScenePreloading>("application", "startCurrentUserScenePreloading", "bOK",
                                                   "sName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1"),
    ScriptAPIRow<&GetCurrentUserScenePreloadingStatus>("application", "getCurrentUserScenePreloadingStatus", "nStatus"),
    ScriptAPIRow<&ApplicationResidency::PlayOverlayExternalMovie>("application", "playOverlayExternalMovie", "bOK", "sPath"),
    ScriptAPIRow<&ApplicationResidency::PlayOverlayMovie>("application", "playOverlayMovie", "bOK", "sName"),
    ScriptAPIRow<&ApplicationResidency::StopOverlayMovie>("application", "stopOverlayMovie"),
    ScriptAPIRow<&ApplicationResidency::IsOverlayMoviePlaying>("application", "isOverlayMoviePlaying", "bYes"),
    // Both faces answer true although the record lists no result.
    ScriptAPIRow<&ApplicationResidency::SetAudioListenerObject>("application", "setAudioListenerObject", "", "hObject"),
    ScriptAPIRow<&ApplicationResidency::GetAudioListenerObject>("application", "getAudioListenerObject", "hObject"),
    ScriptAPIRow<&ApplicationResidency::ForceModelToStayLoaded>("application", "forceModelToStayLoaded", "", "sModelName, bForce"),
    ScriptAPIRow<&ApplicationResidency::ForceResourceToStayLoaded>("application", "forceResourceToStayLoaded", "",
                                                                   "sResourceName, kResourceType, bForce"),
    ScriptAPIRow<&ApplicationResidency::IsModelLoaded>("application", "isModelLoaded", "bLoaded", "sModelName"),
    ScriptAPIRow<&ApplicationResidency::IsResourceLoaded>("application", "isResourceLoaded", "bLoaded", "sResourceName, kResourceType"),
    ScriptAPIRow<&ApplicationResidency::IsModelReferenced>("application", "isModelReferenced", "bReferenced", "sModelName"),
    ScriptAPIRow<&ApplicationResidency::IsResourceReferenced>("application", "isResourceReferenced", "bReferenced", "sResourceName, kResourceType"),
    ScriptAPIRow<&ApplicationResidency::GetResourceProperty>("application", "getResourceProperty", "...", "sResourceName, kResourceType, kProperty"),
    ScriptAPIRow<&ApplicationResidency::GetLoadedResourceCount>("application", "getLoadedResourceCount", "nCount", "kResourceType"),
    ScriptAPIRow<&ApplicationResidency::GetLoadedModelCount>("application", "getLoadedModelCount", "nCount"),
    ScriptAPIRow<&GetCurrentUserAIVariable>("application", "getCurrentUserAIVariable", "vValue", "sAIModel, sVariable"),
    ScriptAPIRow<&SetCurrentUserAIVariable>("application", "setCurrentUserAIVariable", "bOK", "sAIModel, sVariable, vValue"),
    ScriptAPIRow<&GetCurrentUserAIState>("application", "getCurrentUserAIState", "sState", "sAIModel"),
    ScriptAPIRow<&GetCurrentUserMainCamera>("application", "getCurrentUserMainCamera", "hObject"),
    ScriptAPIRow<&GetCurrentUserActiveCamera>("application", "getCurrentUserActiveCamera", "hObject"),
    ScriptAPIRow<&SetCurrentUserActiveCamera>("application", "setCurrentUserActiveCamera", "", "hCamera"),
    ScriptAPIRow<&ResetCurrentUserActiveCamera>("application", "resetCurrentUserActiveCamera"),
    ScriptAPIRow<&GetCurrentUserViewportAspectRatio>("application", "getCurrentUserViewportAspectRatio", "nValue"),
    ScriptAPIRow<&GetCurrentUserViewportWidth>("application", "getCurrentUserViewportWidth", "nValue"),
    ScriptAPIRow<&GetCurrentUserViewportHeight>("application", "getCurrentUserViewportHeight", "nValue"),
    ScriptAPIRow<&SaveCurrentUserViewportToTexture>("application", "saveCurrentUserViewportToTexture", "bOK", "sTextureName, nWidth, nHeight"),
    ScriptAPIRow<&IsPluginRegistered>("application", "isPluginRegistered", "bYes", "sPluginName"),
    ScriptAPIRow<&GetCurrentUserEnvironmentVariableCount>("application", "getCurrentUserEnvironmentVariableCount", "nCount"),
    ScriptAPIRow<&GetCurrentUserEnvironmentVariableNameAt>("application", "getCurrentUserEnvironmentVariableNameAt", "sName", "nIndex"),
    ScriptAPIRow<&SetCurrentUserEnvironmentVariable>("application", "setCurrentUserEnvironmentVariable", "", "sName, vValue"),
    ScriptAPIRow<&GetCurrentUserEnvironmentVariable>("application", "getCurrentUserEnvironmentVariable", "vValue", "sName"),
    ScriptAPIRow<&UnsetCurrentUserEnvironmentVariable>("application", "unsetCurrentUserEnvironmentVariable", "", "sName"),
    ScriptAPIRow<&ClearCurrentUserEnvironment>("application", "clearCurrentUserEnvironment"),
    ScriptAPIRow<&SaveCurrentUserEnvironment>("application", "saveCurrentUserEnvironment", "bOK"),
    ScriptAPIRow<&SetCurrentUserEnvironmentText<&GamePlayer::Environment::sName>>("application", "setCurrentUserEnvironmentName", "", "sName"),
    ScriptAPIRow<&GetCurrentUserEnvironmentName>("application", "getCurrentUserEnvironmentName", "sName"),
    ScriptAPIRow<&SetCurrentUserEnvironmentText<&GamePlayer::Environment::sTitle>>("application", "setCurrentUserEnvironmentTitle", "", "sTitle"),
    ScriptAPIRow<&SetCurrentUserEnvironmentText<&GamePlayer::Environment::sDescription>>("application", "setCurrentUserEnvironmentDescription", "",
                                                                                         "sDescription"),
    ScriptAPIRow<&LoadCurrentUserEnvironment>("application", "loadCurrentUserEnvironment", "bOK", "sName"),
    ScriptAPIRow<&GetCurrentUserEnvironmentVariableStatus>("application", "getCurrentUserEnvironmentVariableStatus", "nStatus", "sName"),
    ScriptAPIRow<&CurrentUserEnvironmentVariableOperation<&GamePlayer::SaveEnvironmentVariable>>("application", "saveCurrentUserEnvironmentVariable", "",
                                                                                                "sName"),
    ScriptAPIRow<&CurrentUserEnvironmentVariableOperation<&GamePlayer::LoadEnvironmentVariable>>("application", "loadCurrentUserEnvironmentVariable", "",
                                                                                                "sName"),
    ScriptAPIRow<&SetCurrentUserEnvironmentURL>("application", "setCurrentUserEnvironmentURL", "", "sURL"),
    ScriptAPIRow<&GetCurrentUserEnvironmentURL>("application", "getCurrentUserEnvironmentURL", "sURL"),
    ScriptAPIRow<&FileUtils::CheckLocalStorageDevice>("application", "checkCurrentUserEnvironmentLocalStorageDevice", "bOK"),
    ScriptAPIRow<&FileUtils::CloseLocalStorageDevice>("application", "closeCurrentUserEnvironmentLocalStorageDevice"),
    ScriptAPIRow<&FileUtils::CheckLocalStorageSpace>("application", "checkCurrentUserEnvironmentLocalStorageSpace", "bOK"),
    ScriptAPIRow<&FileUtils::CheckLocalStorageWriteAccess>("application", "checkCurrentUserEnvironmentLocalStorageWriteAccess", "bOK"),
    ScriptAPIRow<&FileUtils::CheckLocalStorageExistence>("application", "checkCurrentUserEnvironmentLocalStorageExistence", "bOK"),
    ScriptAPIRow<&FileUtils::CheckLocalStorageValidity>("application", "checkCurrentUserEnvironmentLocalStorageValidity", "bOK"),
    ScriptAPIRow<&GetTiming<&Game::GetFrameTime>>("application", "getLastFrameTime", "nTime"),
    ScriptAPIRow<&GetTiming<&Game::GetAverageFrameTime>>("application", "getAverageFrameTime", "nTime"),
    ScriptAPIRow<&SetTiming<&Game::SetMinFrameTime, float>>("application", "setMinFrameTime", "", "nTime"),
    ScriptAPIRow<&SetTiming<&Game::SetMaxFrameTime, float>>("application", "setMaxFrameTime", "", "nTime"),
    ScriptAPIRow<&GetTiming<&Game::GetTotalFrameTime>>("application", "getTotalFrameTime", "nTime"),
    ScriptAPIRow<&SetTiming<&Game::ResetTotalFrameTime, float>>("application", "resetTotalFrameTime", "", "nInitialTime"),
    ScriptAPIRow<&SetTiming<&Game::ResetAverageFrameTime, uint32>>("application", "resetAverageFrameTime", "", "nSampleCount"),
    ScriptAPIRow<&GetFrameTimeFactor>("application", "getFrameTimeFactor", "nFactor"),
    ScriptAPIRow<&SetTiming<&Game::SetFrameTimeFactor, float>>("application", "setFrameTimeFactor", "", "nFactor"),
    ScriptAPIRow<&SetTiming<&Game::SetUseAverageFrameTime, bool>>("application", "setUseAverageFrameTime", "", "bUse"),
    ScriptAPIRow<&GetUseAverageFrameTime>("application", "getUseAverageFrameTime", "bUse"),
    ScriptAPIRow<&GetDataProfileName, ScriptRowFaces::kLuaOnly>("application", "getDataProfileName", "sDataProfileName"),
    ScriptAPIRow<&SetOption>("application", "setOption", "", "kOption, nValue"),
    ScriptAPIRow<&GetOption>("application", "getOption", "nValue", "kOption"),
    ScriptAPIRow<&Restart>("application", "restart", "", "sDataProfileName"),
    ScriptAPIRow<&Quit>("application", "quit")};


// The option constants in the order of the options table; kOptionDumpShaders is internal.
constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kStatusSaving", 3),
                                            ScriptAPINumber("kStatusLoading", 2),
                                            ScriptAPINumber("kStatusReady", 0),
                                            ScriptAPINumber("kStatusNone", 1),
                                            ScriptAPINumber("kOptionFullscreen", kOptionFullscreen),
                                            ScriptAPINumber("kOptionTexturesQuality", kOptionTexturesQuality),
                                            ScriptAPINumber("kOptionDynamicShadowsQuality", kOptionDynamicShadowsQuality),
                                            ScriptAPINumber("kOptionSwapInterval", kOptionSwapInterval),
                                            ScriptAPINumber("kOptionBloomFilterQuality", kOptionBloomFilterQuality),
                                            ScriptAPINumber("kOptionTerrainsQuality", kOptionTerrainsQuality),
                                            ScriptAPINumber("kOptionNetworkStreams", kOptionNetworkStreams),
                                            ScriptAPINumber("kOptionShadersQuality", kOptionShadersQuality),
                                            ScriptAPINumber("kOptionViewportRotation", kOptionViewportRotation),
                                            ScriptAPINumber("kOptionAutomaticVirtualKeyboard", kOptionAutomaticVirtualKeyboard),
                                            ScriptAPINumber("kOptionFullscreenWidth", kOptionFullscreenWidth),
                                            ScriptAPINumber("kOptionFullscreenHeight", kOptionFullscreenHeight),
                                            ScriptAPINumber("kOptionDynamicShadowsBufferCount", kOptionDynamicShadowsBufferCount),
                                            ScriptAPINumber("kOptionDynamicShadowsBufferSize", kOptionDynamicShadowsBufferSize),
                                            ScriptAPINumber("kOptionDynamicShadowsScreenSpaceBlur", kOptionDynamicShadowsScreenSpaceBlur),
                                            ScriptAPINumber("kOptionDynamicShadowsPCFSampleCount", kOptionDynamicShadowsPCFSampleCount),
                                            ScriptAPINumber("kOptionDynamicShadowsConstantSampling", kOptionDynamicShadowsConstantSampling),
                                            ScriptAPINumber("kOptionHardwareOcclusion", kOptionHardwareOcclusion),
                                            ScriptAPINumber("kOptionAudioMasterVolume", kOptionAudioMasterVolume),
                                            ScriptAPINumber("kOptionTexturesAnisotropyLevel", kOptionTexturesAnisotropyLevel),
                                            ScriptAPINumber("kOptionTexturesMipmapBias", kOptionTexturesMipmapBias),
                                            ScriptAPINumber("kOptionRenderingEnabled", kOptionRenderingEnabled),
                                            ScriptAPINumber("kOptionNetworkStreamsUseBrowser", kOptionNetworkStreamsUseBrowser),
                                            ScriptAPINumber("kOptionMaxEventBouncesPerFrame", kOptionMaxEventBouncesPerFrame),
                                            ScriptAPINumber("kOptionPrioritizeEventBounces", kOptionPrioritizeEventBounces),
                                            ScriptAPINumber("kOptionStereoscopic3DMode", kOptionStereoscopic3DMode),
                                            ScriptAPINumber("kOptionStereoscopic3DSeparation", kOptionStereoscopic3DSeparation),
                                            ScriptAPINumber("kOptionStereoscopic3DConvergence", kOptionStereoscopic3DConvergence),
                                            ScriptAPINumber("kOptionMaxLightmapSize", kOptionMaxLightmapSize),
                                            ScriptAPINumber("kOptionUseSoftParticles", kOptionUseSoftParticles),
                                            ScriptAPINumber("kOptionUseAntialiasingFilter", kOptionUseAntialiasingFilter),
                                            ScriptAPINumber("kOptionDynamicShadowsDepthBias", kOptionDynamicShadowsDepthBias),
                                            ScriptAPINumber("kOptionDynamicShadowsScreenSpaceBlurPassCount", kOptionDynamicShadowsScreenSpaceBlurPassCount),
                                            ScriptAPINumber("kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU", kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU),
                                            ScriptAPINumber("kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV", kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV),
                                            ScriptAPINumber("kOptionUseAutomaticRuntimeBatching", kOptionUseAutomaticRuntimeBatching),
                                            ScriptAPINumber("kOptionUseSlopeScaleDepthBias", kOptionUseSlopeScaleDepthBias),
                                            ScriptAPINumber("kOptionCheckCachedPackFilesIntegrity", kOptionCheckCachedPackFilesIntegrity),
                                            ScriptAPINumber("kOptionDynamicLightingMaxVertexLightsPerPass", kOptionDynamicLightingMaxVertexLightsPerPass),
                                            ScriptAPINumber("kOptionDynamicLightingMaxPixelLightsPerPass", kOptionDynamicLightingMaxPixelLightsPerPass),
                                            ScriptAPINumber("kOptionUseLowResolutionParticles", kOptionUseLowResolutionParticles),
                                            ScriptAPINumber("kOptionUseOffscreenRendering", kOptionUseOffscreenRendering),
                                            ScriptAPINumber("kOptionOffscreenRenderingBufferWidth", kOptionOffscreenRenderingBufferWidth),
                                            ScriptAPINumber("kOptionOffscreenRenderingBufferHeight", kOptionOffscreenRenderingBufferHeight),
                                            ScriptAPINumber("kOptionOffscreenRenderingBlitToScreen", kOptionOffscreenRenderingBlitToScreen),
                                            ScriptAPINumber("kOptionMaxDynamicFontSize", kOptionMaxDynamicFontSize),
                                            ScriptAPINumber("kOptionParticlesRotationEnabled", kOptionParticlesRotationEnabled),
                                            ScriptAPINumber("kOptionHomeButtonMenuAllowed", kOptionHomeButtonMenuAllowed),
                                            ScriptAPINumber("kOptionMaxJoypadsAllowed", kOptionMaxJoypadsAllowed),
                                            ScriptAPINumber("kOptionNativeStringPoolSize", kOptionNativeStringPoolSize),
                                            ScriptAPINumber("kOptionAudioSpatializationEnabled", kOptionAudioSpatializationEnabled),
                                            ScriptAPINumber("kOptionNetworkSocketTimeout", kOptionNetworkSocketTimeout),
                                            ScriptAPINumber("kOptionDistantEnvironmentSendMethod", kOptionDistantEnvironmentSendMethod),
                                            ScriptAPINumber("kOptionMeshSkinningMaxJointsPerVertex", kOptionMeshSkinningMaxJointsPerVertex),
                                            ScriptAPINumber("kOptionParticlesEnabled", kOptionParticlesEnabled),
                                            ScriptAPINumber("kOptionBakeAnimations", kOptionBakeAnimations),
                                            ScriptAPINumber("kOptionMaxParticlesPerEmitter", kOptionMaxParticlesPerEmitter),
                                            ScriptAPINumber("kOptionStereoscopic3DDistortionCoefficient0", kOptionStereoscopic3DDistortionCoefficient0),
                                            ScriptAPINumber("kOptionStereoscopic3DDistortionCoefficient1", kOptionStereoscopic3DDistortionCoefficient1),
                                            ScriptAPINumber("kOptionStereoscopic3DDistortionCoefficient2", kOptionStereoscopic3DDistortionCoefficient2),
                                            ScriptAPINumber("kOptionStereoscopic3DDistortionCoefficient3", kOptionStereoscopic3DDistortionCoefficient3),
                                            ScriptAPINumber("kOptionStereoscopic3DDistortionScaleX", kOptionStereoscopic3DDistortionScaleX),
                                            ScriptAPINumber("kOptionStereoscopic3DDistortionScaleY", kOptionStereoscopic3DDistortionScaleY),
                                            ScriptAPINumber("kOptionStereoscopic3DDistortionCenterOffsetX", kOptionStereoscopic3DDistortionCenterOffsetX),
                                            ScriptAPINumber("kOptionStereoscopic3DDistortionCenterOffsetY", kOptionStereoscopic3DDistortionCenterOffsetY),
                                            ScriptAPINumber("kOptionNetworkHTTPRedirectionEnabled", kOptionNetworkHTTPRedirectionEnabled),
                                            ScriptAPINumber("kOptionOffscreenRenderingRetainedBacking", kOptionOffscreenRenderingRetainedBacking),
                                            ScriptAPINumber("kOptionOffscreenRenderingAntialiasingSampleCount", kOptionOffscreenRenderingAntialiasingSampleCount),
                                            ScriptAPINumber("kResourceTypeAIModel", ResourceKind::kAIModel),
                                            ScriptAPINumber("kResourceTypeAnimBank", ResourceKind::kAnimBank),
                                            ScriptAPINumber("kResourceTypeFont", ResourceKind::kFont),
                                            ScriptAPINumber("kResourceTypeHUD", ResourceKind::kHUDTemplate),
                                            ScriptAPINumber("kResourceTypeXML", ResourceKind::kXMLTemplate),
                                            ScriptAPINumber("kResourceTypeMaterial", ResourceKind::kMaterial),
                                            ScriptAPINumber("kResourceTypeMesh", ResourceKind::kMesh),
                                            ScriptAPINumber("kResourceTypeMovie", ResourceKind::kMovie),
                                            ScriptAPINumber("kResourceTypeParticle", ResourceKind::kParticleSystem),
                                            ScriptAPINumber("kResourceTypePixelMap", ResourceKind::kPixelMap),
                                            ScriptAPINumber("kResourceTypeSoundBank", ResourceKind::kSoundBank),
                                            ScriptAPINumber("kResourceTypeTexture", ResourceKind::kTexture),
                                            ScriptAPINumber("kResourceTypeTextureClip", ResourceKind::kTextureClip),
                                            ScriptAPINumber("kResourceTypeTrail", ResourceKind::kPolygonTrail),
                                            ScriptAPINumber("kPropertyWidth", 1),
                                            ScriptAPINumber("kPropertyHeight", 2),
                                            ScriptAPINumber("kDistantEnvironmentSendMethodXML", 0),
                                            ScriptAPINumber("kDistantEnvironmentSendMethodPOST", 1),
                                            ScriptAPINumber("kStereoscopic3DModeNone", 0),
                                            ScriptAPINumber("kStereoscopic3DModeSideBySide", 1),
                                            ScriptAPINumber("kStereoscopic3DModeOverUnder", 2),
                                            ScriptAPINumber("kStereoscopic3DModeRowInterleaved", 3),
                                            ScriptAPINumber("kStereoscopic3DModeColumnInterleaved", 4),
                                            ScriptAPINumber("kStereoscopic3DModeSideBySideNoStretch", 5),
                                            ScriptAPINumber("kStereoscopic3DModeOverUnderNoStretch", 6)};

// Kept out of the public constants and handed to the package in its internal list, so it can be
// told apart from what scripts are offered.
constexpr ScriptAPIConstant kInternalConstants[] = {ScriptAPINumber("kOptionDumpShaders", kOptionDumpShaders, 1)};

// Plug-ins do not get the retired functions.
constexpr auto kLuaOnly = ScriptRowFaces::kLuaOnly;
// These rows keep older scripts running. The second is only another name for
// unsetCurrentUserEnvironmentVariable and shares its function, so a change there changes both.
constexpr ScriptAPIFunction kDeprecated[] = {
    ScriptAPIRow<&GetCurrentUserMainObject, kLuaOnly>("application", "getCurrentUserMainObject", "hObject", "", 1),
    ScriptAPIRow<&UnsetCurrentUserEnvironmentVariable, kLuaOnly>("application", "removeCurrentUserEnvironmentVariable", "", "sName", 1),
    ScriptAPIRow<&SaveCurrentUserScreen, kLuaOnly>("application", "saveCurrentUserScreen", "", "sFileName, nWidth, nHeight", 1),
    ScriptAPIRow<&RegisterNativePlugin, kLuaOnly>("application", "registerNativePlugin", "bOK", "sFilePath", 1)};

// This row binds a function with the raw native signature of a count, inputs and outputs, which
// reads its own arguments; hence no argument or result text is given.
constexpr ScriptAPIFunction kNativeOnly[] = {
    ScriptAPIRow<&GetRetainedBackingTextureHandle, ScriptRowFaces::kNativeOnly>("application", "getRetainedBackingTextureHandle")};

// Plug-ins built against the engine's list find the event flush registered last.
constexpr ScriptNativePlacement kNativePlacements[] = {MakeScriptNativePlacement("application", "flushAIEvents")};

// The lists are told apart by their position alone: public functions and constants, internal ones,
// retired ones, plug-in ones, then the placements. The internal list has constants but no
// functions, hence the null pointer and the 0. Constant initialization makes the package ready
// before any dynamic initializer could ask for it.
constinit const ScriptAPIPackage oPackage("application", ScriptAPIPackage::MakeList(kFunctions, kConstants),
                                          {nullptr, 0, kInternalConstants, uint32(std::size(kInternalConstants))},
                                          ScriptAPIPackage::MakeList(kDeprecated), ScriptAPIPackage::MakeList(kNativeOnly),
                                          ScriptAPIPackage::MakePlacements(kNativePlacements));
}
}

// Hands out the one package of this file by reference; it lasts as long as the program, so callers
// may keep the address.
const ScriptAPIPackage& AIScriptAPI_Application::GetInstance() { return ApplicationPackage::oPackage; }
}

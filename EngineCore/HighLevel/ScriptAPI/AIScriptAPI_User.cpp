/*
 * Provides the "user" script package, the functions through which scripts and plug-ins act on a
 * player: events, the local sound source, AI models, the view, the scene and the stored
 * environment. Each function receives an already resolved handle: UserHandle accepts any user,
 * while LocalUser turns a remote one into an invalid argument. The bodies then forward to the
 * GamePlayer, its AIController or its Game, or to helpers shared with other packages. The
 * functions keep no state of their own. The constexpr tables at the end bind them to their script
 * names, and one constant package gathers those tables for GetInstance.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_User.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AINativeValues.h"
#include "EngineCore/HighLevel/AI/AIScriptVariant.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AIModels.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Environment.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptValue.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"

#include <tuple>

namespace Quorin::EngineCore
{
namespace
{
namespace UserPackage
{
// A user handle for the functions that act on local users only: a remote user names nothing.
struct LocalUser
{
    // Null when the argument did not name a local user. Read clears its valid flag in the same
    // case, and the functions below rely on that flag: they use the arrow without testing the
    // pointer.
    GamePlayer* pTarget = nullptr;
    GamePlayer* operator->() const { return pTarget; }
};
}
}

// An explicit specialization cannot be written inside the unnamed namespace, which does not
// enclose ScriptFaces, and it must come before the first use that would instantiate the template.
// That is why UserPackage is closed here and opened again below.
template <>
struct ScriptFaces::Argument<UserPackage::LocalUser>
{
    // S is whatever holds the call's arguments; all it needs here is a Target function that takes
    // an index and a handle kind.
    template <typename S>
    static UserPackage::LocalUser Read(const S& source, int index, bool& valid)
    {
        GamePlayer* user = static_cast<GamePlayer*>(source.Target(index, ScriptHandleTable::kKindUser));
        // A remote user is treated exactly like a handle that resolves to nothing, so the
        // functions taking a LocalUser need no check of their own.
        if (user && !user->IsLocal())
            user = nullptr;
        // The flag is combined with its old value, not overwritten: a good user must not hide the
        // failure of an argument read before it.
        valid = valid && user;
        return {user};
    }
};
// Gives LocalUser the letter that "hUser" starts with in the rows below, so the parameter is
// described there like any other handle.
template <>
inline constexpr char ScriptRowCheck::kLetter<UserPackage::LocalUser> = 'h';

namespace
{
namespace UserPackage
{
using UserHandle = ScriptHandle<ScriptHandleTable::kKindUser, GamePlayer>;
using ObjectHandle = ScriptHandle<ScriptHandleTable::kKindObject, Object>;
using NewObject = ScriptNewHandle<ScriptHandleTable::kKindObject>;
using NewScene = ScriptNewHandle<ScriptHandleTable::kKindScene>;

using Status = ScriptDefaulted<uint32, AIScriptStatusNone>;

// Identity ------------------------------------------------------------------------------------------

String GetSceneName(UserHandle user)
{
    // The scene is looked up by its ID among those the game references, not through the user's own
    // scene pointer. An ID of 0 counts as no scene.
    const Game* game = user->GetGame();
    const Scene* scene = game && user->GetSceneID() ? game->GetReferencedScene(user->GetSceneID()) : nullptr;
    // No game, no scene ID or a scene the game does not reference all give an empty name.
    return scene ? scene->GetName() : String();
}

// This has to take a UserHandle: a LocalUser would reject the remote users for which the answer is
// false.
bool IsLocal(UserHandle user) { return user->IsLocal(); }

uint32 GetID(UserHandle user) { return user->GetID(); }

// Events ----------------------------------------------------------------------------------------------

// Events to a remote user leave through the client's message filter, which sends them to its peer.
void SendEvent(UserHandle user, ScriptText model, ScriptText event, ScriptArguments values)
{
    // BuildEvent has to come first: the send below passes neither the event's name nor its values,
    // only the user, the model and the kind of message. A null manager means that there is nothing
    // to send, and the call ends without a result for the script.
    if (MessageManager* messages = AIScriptAPI_AI::BuildEvent(event.pText, values, Log::WarningF, ""))
        messages->SendAIMessage(user->GetID(), model.ToString(), MessageManager::kKindUserEvent);
}

void PostEvent(UserHandle user, float delay, ScriptText model, ScriptText event, ScriptArguments values)
{
    // The same steps as SendEvent with a delay added. The values are read from the arguments now,
    // at the call, however long the delay is.
    if (MessageManager* messages = AIScriptAPI_AI::BuildEvent(event.pText, values, Log::WarningF, ""))
        messages->PostAIMessage(user->GetID(), model.ToString(), delay, MessageManager::kKindUserEvent);
}

// Reads hUser, sAIModel, sEvent and the values after them; a remote user's handlers do not run here.
int CallEventImmediate(const ScriptArguments& arguments)
{
    // The raw faces reach this code without the typed reading of arguments, so the count is tested
    // before the first argument is touched and the handle is resolved by hand.
    const GamePlayer* user = arguments.GetCount() ? static_cast<const GamePlayer*>(arguments.GetTarget(0, ScriptHandleTable::kKindUser)) : nullptr;
    if (!user || !user->IsLocal())
        return 0;
    // The whole list goes on, with hUser still at index 0. The number that comes back is the count
    // of values returned by the handler, and both faces give it back as their own result.
    return AIScriptAPI_AIModels::SendEventImmediate(user->GetAIController(), arguments, "user.sendEventImmediate ( ) : ");
}

// Both faces start their list at position 0, which keeps hUser at the index where
// CallEventImmediate looks for it.
int SendEventImmediateLua(lua_State* state) { return CallEventImmediate(ScriptArguments::FromLua(state, 0)); }

// Plug-ins learn how many values the handler returned, not the values.
int SendEventImmediateNative(int count, const QelX::AIVariable* arguments, QelX::AIVariable*)
{
    return CallEventImmediate(ScriptArguments::FromNative(count, arguments, 0));
}

// A pair of raw functions serves here because the number of results is known only once the handler
// has run, which a fixed return type could not express; the row shows it as "...".
constexpr ScriptRawFaces oSendEventImmediate{&SendEventImmediateLua, &SendEventImmediateNative};

// The local sound source --------------------------------------------------------------------------------

void SetLocalSoundSourceObject(UserHandle user, ScriptOptionalHandle<ScriptHandleTable::kKindObject, Object> object)
{
    // A missing object is not an error: its null pointer is handed to the user like any other
    // value.
    user->SetLocalSoundSourceObject(object.pTarget);
}

NewObject GetLocalSoundSourceObject(UserHandle user) { return {user->GetLocalSoundSourceObject()}; }

// The sound source functions take a UserHandle, so unlike the AI model functions below they also
// accept a remote user.
void SetLocalSoundSourceRolloffFactor(UserHandle user, float factor) { user->SetLocalSoundSourceRolloffFactor(factor); }

float GetLocalSoundSourceRolloffFactor(UserHandle user) { return user->GetLocalSoundSourceRolloffFactor(); }

void SetLocalSoundSourceReferenceDistance(UserHandle user, float distance) { user->SetLocalSoundSourceReferenceDistance(distance); }

float GetLocalSoundSourceReferenceDistance(UserHandle user) { return user->GetLocalSoundSourceReferenceDistance(); }

// AI models ----------------------------------------------------------------------------------------------

uint32 GetAIModelCount(LocalUser user) { return AIScriptAPI_AIModels::GetCount(user->GetAIController()); }

String GetAIModelNameAt(LocalUser user, uint32 index) { return AIScriptAPI_AIModels::GetNameAt(user->GetAIController(), index); }

bool HasAIModel(LocalUser user, ScriptText model) { return AIScriptAPI_AIModels::HasModel(user->GetAIController(), model); }

bool HasAIEventHandler(LocalUser user, ScriptText model, ScriptText handler)
{
    return AIScriptAPI_AIModels::HasHandler(user->GetAIController(), model, handler);
}

String GetAIState(LocalUser user, ScriptText model) { return AIScriptAPI_AIModels::GetStateName(user->GetAIController(), model); }

// True once the model is loaded, also when the user runs it already.
bool AddAIModel(LocalUser user, ScriptText name)
{
    // The controller is tested before the model is loaded. In the other order, a user without a
    // controller would leave a loaded model whose reference nobody gives back.
    AIController* controller = user->GetAIController();
    AIModel* model = controller ? AIScriptAPI_AIModels::LoadModel(name) : nullptr;
    if (!model)
        return false;
    controller->AddAIModel(model);
    // Drops the reference that came with LoadModel. It must stay after AddAIModel, because until
    // then this reference is what keeps the model alive for the call.
    model->Release();
    return true;
}

// Removing and enabling report nothing back, so a script that needs to know whether the user has
// the model asks hasAIModel.
void RemoveAIModel(LocalUser user, ScriptText name) { AIScriptAPI_AIModels::RemoveModel(user->GetAIController(), name); }

void EnableAIModel(LocalUser user, ScriptText name, bool enable) { AIScriptAPI_AIModels::EnableModel(user->GetAIController(), name, enable); }

AIScriptVariant GetAIVariable(LocalUser user, ScriptText model, ScriptText variable)
{
    // FindVariable's pointer is wrapped as it is, null included, so a model or variable that is
    // not found needs no branch here.
    return {AIScriptAPI_AIModels::FindVariable(user->GetAIController(), model, variable)};
}

bool SetAIVariable(LocalUser user, ScriptText model, ScriptText variable, QelX::AIVariable value)
{
    AIVariable* target = AIScriptAPI_AIModels::FindVariable(user->GetAIController(), model, variable);
    // The value is converted straight into the model's own variable. When no variable was found,
    // the conversion is skipped and the script gets false.
    return target && AINativeValues::FromNative(value, *target);
}

// The view --------------------------------------------------------------------------------------------------

// A width or height below 0, or not a number, keeps the old rectangle.
bool SetViewport(LocalUser user, float left, float bottom, float width, float height)
{
    // The test is written as a negated "in range" because every comparison with a NaN is false:
    // asking for width < 0 instead would let a NaN through. A width or height of exactly 0 is
    // accepted, and left and bottom may be negative.
    if (!(width >= 0.0f && height >= 0.0f))
        return false;
    // The order left, bottom, width, height is shared with GetViewport, which reads the four
    // floats back by position.
    const float viewport[4] = {left, bottom, width, height};
    user->SetViewport(viewport);
    return true;
}

std::tuple<float, float, float, float> GetViewport(LocalUser user)
{
    // The four floats become four separate results, in the order the getViewport row names them.
    const float* viewport = user->GetViewport();
    return {viewport[0], viewport[1], viewport[2], viewport[3]};
}

// Bytes keep the low 8 bits of the integer.
void SetClearMode(LocalUser user, int32 mode) { user->SetClearMode(uint8(mode)); }

uint32 GetClearMode(LocalUser user) { return user->GetClearMode(); }

void EnableRendering(LocalUser user, bool enable) { user->EnableRendering(enable); }

bool IsRenderingEnabled(LocalUser user) { return user->IsRenderingEnabled(); }

// The cast wraps and does not clamp: a priority of 256 is passed on as 0, and -1 as 255.
void SetRenderPriority(LocalUser user, int32 priority) { user->SetRenderPriority(uint8(priority)); }

uint32 GetRenderPriority(LocalUser user) { return user->GetRenderPriority(); }

void SetDisplay(LocalUser user, int32 display) { user->SetDisplayIndex(uint8(display)); }

// Falls back to the default camera, so a script gets a camera even when none was made active.
// GetMainCamera returns that default whatever the active one is.
NewObject GetActiveCamera(LocalUser user) { return {user->GetActiveCamera() ? user->GetActiveCamera() : user->GetDefaultCamera()}; }

bool SetActiveCamera(LocalUser user, ObjectHandle camera)
{
    // An object handle can name any kind of object, so the type is checked here; on a mismatch the
    // active camera stays as it was.
    if (!camera->HasType(Object::kTypeCamera))
        return false;
    user->SetActiveCamera(camera.pTarget);
    return true;
}

NewObject GetMainCamera(LocalUser user) { return {user->GetDefaultCamera()}; }

NewObject GetMainObject(LocalUser user) { return {user->GetMainObject()}; }

// The scene ----------------------------------------------------------------------------------------------------

NewScene GetScene(LocalUser user) { return {user->GetScene()}; }

// A name with a "/" names the scene itself; a plain one, called from a model in folders, names it
// beside the model; either way the game references it first. Any other plain name must be a scene the
// game holds already. A third argument, when it is the last, is the folder the terrain streams from.
NewScene SetScene(UserHandle user, ScriptText name, ScriptUndescribedLast<ScriptText> terrainFolder)
{
    const String given = name.ToString();
    // Null when no AI model is running, in which case the full name is built without a model to
    // place it beside.
    const AIInstance* running = AIInstance::GetRunningInstance();
    const String full = AIScriptAPIBuildFullResourceName(given, running ? running->GetModel() : nullptr);
    // True for a name such as "Maps/Town", which has a slash, and for a plain "Town" that was
    // expanded to something else. It is false only when a plain name came back unchanged.
    const bool reference = given.FindFirst("/") != kNotFound || !(full == given);
    // Kept in a local because ChangeScene receives its address. The pointer is null only when the
    // argument was left out, so an empty text that was given still counts as a folder.
    const String folder = terrainFolder.oValue.ToString();
    user->ChangeScene(given, full, reference, GamePlayer::SceneChangeLog::kUser, terrainFolder.bPresent ? &folder : nullptr);
    // The handle names whatever scene the user has after the call. A script that must know whether
    // the change took place compares it with the scene it wanted.
    return {user->GetScene()};
}

// Preloading is asked for by name, with the names of further models to load with the scene, a few
// files each frame.
bool StartScenePreloading(LocalUser user, ScriptText name, ScriptOptionalHandle<ScriptHandleTable::kKindTable, AIVariable::Table> models,
                          ScriptOptional<float> maxFilesPerFrame)
{
    // The word a script's reference to a scene carries in the game's table.
    constexpr uint32 kScriptSceneWord = 3;
    Game* game = user->GetGame();
    if (!game)
        return false;
    // Unlike SetScene, the name is used as given and is not completed from the folder of the
    // running model.
    const String given = name.ToString();
    // Only a name with a slash is added to the game's references. A plain one must be there
    // already, or the lookup below finds nothing and the call returns false.
    if (given.FindFirst("/") != kNotFound)
        game->AddReferencedScene(given, kScriptSceneWord);
    // Referenced scenes are found by the CRC-32 of their name, so the text must match the
    // referenced name exactly, character for character.
    Scene* target = game->GetReferencedScene(Crc32::Compute(given.GetCharCount(), given.GetBuffer(), 0));
    if (!target)
        return false;
    // The user is in that scene already: this counts as success, but nothing is started and the
    // additional models are ignored.
    if (target == user->GetScene())
        return true;
    Array<String> names;
    // The table is optional, hence the null test in the condition. Entries that are not strings
    // are skipped and repeated names kept once: "A", 5, "B", "A" gives "A", "B".
    for (uint32 i = 0; models.pTarget && i < models.pTarget->GetCount(); ++i)
    {
        const AIVariable& item = (*models.pTarget)[i];
        if (item.GetType() == AIVariable::kTypeString && names.Find(item.GetStringValue()) == kNotFound)
            names.Add(item.GetStringValue());
    }
    const float files = maxFilesPerFrame.bPresent ? maxFilesPerFrame.oValue : 1.0f;
    // The negated test also catches NaN, so 0, -3, 0.5 and NaN all give 1. 2.9 is cut to 2, and
    // 300 is held at 255. The upper limit is tested before the cast because converting a float
    // beyond the range of uint32 is undefined.
    const uint32 perFrame = !(files > 1.0f) ? 1 : (files >= 255.0f ? 255 : uint32(files));
    if (!user->StartScenePreloading(target, names, perFrame))
        return false;
    // Logged only once the user has accepted the request; a refusal, or a scene the user is
    // already in, leaves no message.
    Log::MessageF(LogCategory::kScripting, "Preloading scene: '%s'", LogName(given).GetBuffer());
    return true;
}

ScriptDefaulted<float, AIScriptMinusOne> GetScenePreloadingStatus(LocalUser user) { return {user->GetScenePreloadingStatus()}; }

// The environment ---------------------------------------------------------------------------------------------

bool ClearEnvironment(LocalUser user)
{
    // ClearEnvironment is not asked for an outcome, so true says only that the call reached a
    // local user.
    user->ClearEnvironment();
    return true;
}

// Whether the save may replace an environment already stored changes nothing here.
bool SaveEnvironment(LocalUser user, bool) { return user->SaveEnvironment(); }

// The name is checked first and the && stops there, so a name that is turned down does not reach
// the user. Deleting, and saving or loading a single variable, follow the same pattern.
bool LoadEnvironment(LocalUser user, ScriptText name) { return AIScriptAPI_Environment::IsWholeName(name) && user->LoadEnvironment(name.ToString()); }

bool DeleteEnvironment(LocalUser user, ScriptText name)
{
    return AIScriptAPI_Environment::IsWholeName(name) && user->DeleteEnvironment(name.ToString());
}

Status GetEnvironmentStatus(LocalUser user) { return {user->GetEnvironment().iStatus}; }

// Signed, unlike the status, because the result constants below reach down to -9.
int32 GetEnvironmentSaveResult(LocalUser user) { return user->GetEnvironment().iSaveResult; }

int32 GetEnvironmentLoadResult(LocalUser user) { return user->GetEnvironment().iLoadResult; }

int32 GetEnvironmentDeleteResult(LocalUser user) { return user->GetEnvironment().iDeleteResult; }

// The environment's texts: its name, title and description.
template <String GamePlayer::Environment::*Field>
bool SetText(LocalUser user, ScriptText text)
{
    // A refused text leaves the field with its old value.
    if (!AIScriptAPI_Environment::IsWholeName(text))
        return false;
    // The field to write is the template argument, so each text gets its own function, whose
    // address a row can take. This changes only the environment held by the user; storing it takes
    // a separate SaveEnvironment call.
    user->GetEnvironment().*Field = text.ToString();
    return true;
}

// The reading twin of SetText: one instance per field, returning a copy of the text.
template <String GamePlayer::Environment::*Field>
String GetText(LocalUser user)
{
    return user->GetEnvironment().*Field;
}

uint32 GetEnvironmentVariableCount(LocalUser user) { return user->GetEnvironment().oVariables.GetCount(); }

String GetEnvironmentVariableNameAt(LocalUser user, uint32 index) { return AIScriptAPI_Environment::GetVariableNameAt(*user.pTarget, index); }

bool SetEnvironmentVariable(LocalUser user, ScriptText name, ScriptArguments value)
{
    // The value arrives as an unconverted argument list, which leaves it to SetVariable to judge
    // its type. The text passed along is the complaint for a type it cannot take.
    return AIScriptAPI_Environment::SetVariable(*user.pTarget, name, value, "user.setEnvironmentVariable : invalid variable type.");
}

AIScriptVariant GetEnvironmentVariable(LocalUser user, ScriptText name) { return AIScriptAPI_Environment::GetVariable(*user.pTarget, name); }

bool UnsetEnvironmentVariable(LocalUser user, ScriptText name)
{
    AIScriptAPI_Environment::UnsetVariable(*user.pTarget, name);
    // True does not tell whether the variable existed: unsetting an unknown name gives the same
    // answer.
    return true;
}

bool SaveEnvironmentVariable(LocalUser user, ScriptText name)
{
    return AIScriptAPI_Environment::IsWholeName(name) && user->SaveEnvironmentVariable(name.ToString());
}

bool LoadEnvironmentVariable(LocalUser user, ScriptText name)
{
    return AIScriptAPI_Environment::IsWholeName(name) && user->LoadEnvironmentVariable(name.ToString());
}

Status GetEnvironmentVariableStatus(LocalUser user, ScriptText name) { return {AIScriptAPI_Environment::GetVariableStatus(*user.pTarget, name)}; }

// The plug-ins' number -------------------------------------------------------------------------------------------

GamePlayer* NativeLocalUser(int count, const QelX::AIVariable* arguments)
{
    // The native-only functions below get bare arguments, so this repeats by hand what reading a
    // LocalUser does elsewhere: a missing argument, a handle that does not resolve and a remote
    // user all end as null.
    GamePlayer* user = count > 0 ? static_cast<GamePlayer*>(ScriptValues::ResolveHandle(ScriptValues::NativeHandle(arguments[0]),
                                                                                      ScriptHandleTable::kKindUser))
                                 : nullptr;
    return user && user->IsLocal() ? user : nullptr;
}

int SetUserNativeNumber(int count, const QelX::AIVariable* arguments, QelX::AIVariable*)
{
    // Without a local user or a second argument nothing is changed and nothing is reported.
    if (GamePlayer* user = NativeLocalUser(count, arguments); user && count > 1)
        user->SetNativeNumber(ScriptValues::NativeNumber(arguments[1]));
    // The return value of a native function is its number of outputs, here none.
    return 0;
}

int GetUserNativeNumber(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
{
    const GamePlayer* user = NativeLocalUser(count, arguments);
    // The output is written in every case because the function announces one result. A caller
    // cannot tell a stored 0 from a user that was not found.
    ScriptValues::SetNumber(outputs[0], user ? user->GetNativeNumber() : 0.0f);
    return 1;
}

// Tables ---------------------------------------------------------------------------------------------------------

using Environment = GamePlayer::Environment;

// Each row ties a function to its script name, its results and its parameters, so a changed
// signature needs its row changed with it. The setScene row does not mention the terrain folder,
// which SetScene declares as an undescribed last argument.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetSceneName>("user", "getSceneName", "sName", "hUser"),
    ScriptAPIRow<&IsLocal>("user", "isLocal", "bLocal", "hUser"),
    ScriptAPIRow<&GetID>("user", "getID", "nID", "hUser"),
    ScriptAPIRow<&SendEvent>("user", "sendEvent", "", "hUser, sAIModel, sEvent, ..."),
    ScriptAPIRow<&oSendEventImmediate>("user", "sendEventImmediate", "...", "hUser, sAIModel, sEvent, ..."),
    ScriptAPIRow<&PostEvent>("user", "postEvent", "", "hUser, nDelay, sAIModel, sEvent, ..."),
    ScriptAPIRow<&SetLocalSoundSourceObject>("user", "setLocalSoundSourceObject", "", "hUser, hObject"),
    ScriptAPIRow<&GetLocalSoundSourceObject>("user", "getLocalSoundSourceObject", "hObject", "hUser"),
    ScriptAPIRow<&SetLocalSoundSourceRolloffFactor>("user", "setLocalSoundSourceRolloffFactor", "", "hUser, nFactor"),
    ScriptAPIRow<&GetLocalSoundSourceRolloffFactor>("user", "getLocalSoundSourceRolloffFactor", "nFactor", "hUser"),
    ScriptAPIRow<&SetLocalSoundSourceReferenceDistance>("user", "setLocalSoundSourceReferenceDistance", "", "hUser, nDistance"),
    ScriptAPIRow<&GetLocalSoundSourceReferenceDistance>("user", "getLocalSoundSourceReferenceDistance", "nDistance", "hUser"),
    ScriptAPIRow<&GetAIModelCount>("user", "getAIModelCount", "nCount", "hUser"),
    ScriptAPIRow<&GetAIModelNameAt>("user", "getAIModelNameAt", "sName", "hUser, nIndex"),
    ScriptAPIRow<&HasAIModel>("user", "hasAIModel", "bYes", "hUser, sAIModel"),
    ScriptAPIRow<&HasAIEventHandler>("user", "hasAIEventHandler", "bYes", "hUser, sAIModel, sHandler"),
    ScriptAPIRow<&SetViewport>("user", "setViewport", "bOK", "hUser, nLeft, nBottom, nWidth, nHeight"),
    ScriptAPIRow<&GetViewport>("user", "getViewport", "nLeft, nBottom, nWidth, nHeight", "hUser"),
    ScriptAPIRow<&SetClearMode>("user", "setClearMode", "", "hUser, kClearMode"),
    ScriptAPIRow<&GetClearMode>("user", "getClearMode", "kClearMode", "hUser"),
    ScriptAPIRow<&EnableRendering>("user", "enableRendering", "", "hUser, bEnable"),
    ScriptAPIRow<&IsRenderingEnabled>("user", "isRenderingEnabled", "bEnabled", "hUser"),
    ScriptAPIRow<&SetRenderPriority>("user", "setRenderPriority", "", "hUser, nPriority"),
    ScriptAPIRow<&GetRenderPriority>("user", "getRenderPriority", "nPriority", "hUser"),
    ScriptAPIRow<&GetActiveCamera>("user", "getActiveCamera", "hCamera", "hUser"),
    ScriptAPIRow<&SetActiveCamera>("user", "setActiveCamera", "bOK", "hUser, hCamera"),
    ScriptAPIRow<&GetScene>("user", "getScene", "hScene", "hUser"),
    ScriptAPIRow<&SetScene>("user", "setScene", "hScene", "hUser, sSceneName"),
    ScriptAPIRow<&StartScenePreloading>("user", "startScenePreloading", "bOK", "hUser, sSceneName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1"),
    ScriptAPIRow<&GetScenePreloadingStatus>("user", "getScenePreloadingStatus", "nStatus", "hUser"),
    ScriptAPIRow<&GetAIState>("user", "getAIState", "sState", "hUser, sAIModel"),
    ScriptAPIRow<&AddAIModel>("user", "addAIModel", "bOK", "hUser, sAIModel"),
    ScriptAPIRow<&RemoveAIModel>("user", "removeAIModel", "", "hUser, sAIModel"),
    ScriptAPIRow<&EnableAIModel>("user", "enableAIModel", "", "hUser, sAIModel, bEnable"),
    ScriptAPIRow<&ClearEnvironment>("user", "clearEnvironment", "bOK", "hUser"),
    ScriptAPIRow<&SaveEnvironment>("user", "saveEnvironment", "bOK", "hUser, bFailIfExists = false"),
    ScriptAPIRow<&LoadEnvironment>("user", "loadEnvironment", "bOK", "hUser, sName"),
    ScriptAPIRow<&GetEnvironmentStatus>("user", "getEnvironmentStatus", "nStatus", "hUser"),
    ScriptAPIRow<&GetEnvironmentSaveResult>("user", "getEnvironmentSaveResult", "nResult", "hUser"),
    ScriptAPIRow<&GetEnvironmentLoadResult>("user", "getEnvironmentLoadResult", "nResult", "hUser"),
    ScriptAPIRow<&SetText<&Environment::sName>>("user", "setEnvironmentName", "bOK", "hUser, sName"),
    ScriptAPIRow<&GetText<&Environment::sName>>("user", "getEnvironmentName", "sName", "hUser"),
    ScriptAPIRow<&SetText<&Environment::sTitle>>("user", "setEnvironmentTitle", "bOK", "hUser, sTitle"),
    ScriptAPIRow<&GetText<&Environment::sTitle>>("user", "getEnvironmentTitle", "sTitle", "hUser"),
    ScriptAPIRow<&SetText<&Environment::sDescription>>("user", "setEnvironmentDescription", "bOK", "hUser, sDescription"),
    ScriptAPIRow<&GetText<&Environment::sDescription>>("user", "getEnvironmentDescription", "sDescription", "hUser"),
    ScriptAPIRow<&GetEnvironmentVariableCount>("user", "getEnvironmentVariableCount", "nCount", "hUser"),
    ScriptAPIRow<&GetEnvironmentVariableNameAt>("user", "getEnvironmentVariableNameAt", "sName", "hUser, nIndex"),
    ScriptAPIRow<&SetEnvironmentVariable>("user", "setEnvironmentVariable", "bOK", "hUser, sName, vValue"),
    ScriptAPIRow<&GetEnvironmentVariable>("user", "getEnvironmentVariable", "vValue", "hUser, sName"),
    ScriptAPIRow<&UnsetEnvironmentVariable>("user", "unsetEnvironmentVariable", "bOK", "hUser, sName")};

// The getters above hand out the environment's status and results untranslated, so these numbers
// must equal the ones stored there. Among the results, errors are negative, 0 is none and the
// successes are positive, which lets a script test the sign alone.
constexpr ScriptAPIConstant kConstants[] = {
    ScriptAPINumber("kClearModeDefault", 0),        ScriptAPINumber("kClearModeNothing", 1),
    ScriptAPINumber("kStatusSaving", 3),            ScriptAPINumber("kStatusLoading", 2),
    ScriptAPINumber("kStatusReady", 0),             ScriptAPINumber("kStatusNone", 1),
    ScriptAPINumber("kResultNone", 0),              ScriptAPINumber("kResultSuccess", 1),
    ScriptAPINumber("kResultSuccessNotOwner", 2),   ScriptAPINumber("kResultError", -1),
    ScriptAPINumber("kResultErrorNotSignedIn", -2), ScriptAPINumber("kResultErrorNoStorageDevice", -3),
    ScriptAPINumber("kResultErrorNotEnoughSpace", -4), ScriptAPINumber("kResultErrorNotEnoughIndexNodes", -9),
    ScriptAPINumber("kResultErrorAccessDenied", -5), ScriptAPINumber("kResultErrorCorrupt", -6),
    ScriptAPINumber("kResultErrorNotFound", -7),    ScriptAPINumber("kResultErrorAlreadyExists", -8)};

// Shortens the rows below; a row marked with it offers its function to Lua and not to plug-ins.
constexpr auto kLuaOnly = ScriptRowFaces::kLuaOnly;
// Three of these rows are for Lua only, while those on single environment variables have a native
// face as well.
constexpr ScriptAPIFunction kInternal[] = {
    ScriptAPIRow<&SetDisplay, kLuaOnly>("user", "setDisplay", "", "hUser, kDisplay", 1),
    ScriptAPIRow<&DeleteEnvironment, kLuaOnly>("user", "deleteEnvironment", "bOK", "hUser, sName", 1),
    ScriptAPIRow<&GetEnvironmentDeleteResult, kLuaOnly>("user", "getEnvironmentDeleteResult", "nResult", "hUser", 1),
    ScriptAPIRow<&SaveEnvironmentVariable>("user", "saveEnvironmentVariable", "bOK", "hUser, sName", 1),
    ScriptAPIRow<&LoadEnvironmentVariable>("user", "loadEnvironmentVariable", "bOK", "hUser, sName", 1),
    ScriptAPIRow<&GetEnvironmentVariableStatus>("user", "getEnvironmentVariableStatus", "nStatus", "hUser, sName", 1)};

// The empty texts in the last two rows do not mean that the functions take nothing: both read a
// LocalUser and return an object handle.
constexpr ScriptAPIFunction kDeprecated[] = {
    ScriptAPIRow<&GetAIVariable>("user", "getAIVariable", "vValue", "hUser, sAIModel, sVariable", 1),
    ScriptAPIRow<&SetAIVariable>("user", "setAIVariable", "bOK", "hUser, sAIModel, sVariable, vValue", 1),
    ScriptAPIRow<&GetMainCamera, kLuaOnly>("user", "getMainCamera", "", "", 1),
    ScriptAPIRow<&GetMainObject, kLuaOnly>("user", "getMainObject", "", "", 1)};

// Registered right after the environment variable callbacks.
constexpr ScriptAPIFunction kNativeOnly[] = {
    ScriptAPIRow<&SetUserNativeNumber, ScriptRowFaces::kNativeOnly>("user", "setUserNativeNumber"),
    ScriptAPIRow<&GetUserNativeNumber, ScriptRowFaces::kNativeOnly>("user", "getUserNativeNumber")};

// constinit makes the compiler refuse any initialization at run time, so the package is complete
// before dynamic initializers run, whatever their order. The tables and MakeList must therefore
// remain usable in constant expressions.
constinit const ScriptAPIPackage oPackage("user", ScriptAPIPackage::MakeList(kFunctions, kConstants), ScriptAPIPackage::MakeList(kInternal),
                                          ScriptAPIPackage::MakeList(kDeprecated), ScriptAPIPackage::MakeList(kNativeOnly));
}
}

// Returns a reference to the one static package, which callers neither own nor free.
const ScriptAPIPackage& AIScriptAPI_User::GetInstance() { return UserPackage::oPackage; }
}

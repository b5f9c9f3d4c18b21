/*
 * Connects the script functions for the microphone to two places. Capture, spectrum, recording and
 * the start of diffusion go straight to the kernel's sound device, while the list of users who
 * receive the diffusion belongs to the running game's current user. That user is looked up anew on
 * each call, and without one the list functions answer false, 0 or nil, or do nothing. The
 * spectrum levels can be read only while the device's analyzer is enabled.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Microphone.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::EngineCore
{
namespace
{
namespace MicrophonePackage
{
using TableHandle = ScriptHandle<ScriptHandleTable::kKindTable, AIVariable::Table>;

// The kernel always has one; a null device would be a kernel without its services.
SNDDevice& Device() { return *Kernel::GetInstance()->GetSNDDevice(); }

// The user whose diffusion list the functions use: the running game's current user.
GamePlayer* CurrentUser()
{
    // No game may be running, and the game may have no such player; both give null, which each
    // caller tests.
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game ? game->GetPlayer(game->GetMainUserID()) : nullptr;
}

void SetRate(uint32 rate) { Device().SetMicrophoneRate(rate); }
bool Enable(bool enable) { return Device().EnableMicrophone(enable); }
float GetActivityLevel() { return Device().GetMicrophoneActivityLevel(); }
bool EnableSpectrumAnalyzer(bool enable) { return Device().EnableMicrophoneSpectrumAnalyzer(enable); }

// The nearer of the powers of two around the width, the lower on a tie; 0 becomes 2.
void SetSpectrumWidth(uint32 width)
{
    // Held in 64 bits because the doubling below can reach 4294967296, one past the 32-bit range.
    uint64 rounded = width;
    if (width == 0)
        rounded = 2;
    else if (width & (width - 1))
    {
        // Ends as the first power of two above the width. For 100 that is 128, at a distance of 28
        // against 36 to 64, so 128 wins; 90 gives 64; 96 is a tie and gives 64.
        uint64 above = 1;
        while (above <= width)
            above <<= 1;
        rounded = above - width < width - above / 2 ? above : above / 2;
    }
    // Widths above 3221225472 round up to 4294967296, which does not fit and is cut to the largest
    // 32-bit value.
    Device().SetMicrophoneSpectrumWidth(rounded > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(rounded));
}

uint32 GetSpectrumWidth() { return Device().GetMicrophoneSpectrumWidth(); }

// The band levels go after what the table holds.
bool GetSpectrumLevels(TableHandle table)
{
    SNDDevice& device = Device();
    // With the analyzer off the table stays untouched, and the script sees false.
    if (!device.IsMicrophoneSpectrumAnalyzerEnabled())
        return false;
    const uint32 width = device.GetMicrophoneSpectrumWidth();
    // Reserve is given a total, so what the table holds is added: 10 entries and 64 bands ask for
    // 74.
    table->Reserve(table->GetCount() + width);
    // The value is written only after a successful insert; otherwise GetLast would be an older
    // entry and lose its value.
    for (uint32 band = 0; band < width; ++band)
        if (table->InsertEmptyAt(table->GetCount()))
            table->GetLast().SetNumberValue(device.GetMicrophoneSpectrumLevel(band));
    return true;
}

void SetRecordingQuality(float quality) { Device().SetMicrophoneRecordingQuality(quality); }
bool StartRecordingAsMusic(ScriptText name) { return Device().StartMicrophoneRecording(name.ToString()); }
// Serves two rows of the table, stopRecording and stopDiffusion, so both script calls end in the
// same device call.
void StopRecording() { Device().StopRecording(); }
bool StartDiffusion() { return Device().StartMicrophoneDiffusion(); }

bool AddUserToDiffusionList(uint32 user)
{
    GamePlayer* current = CurrentUser();
    return current && current->AddUserToDiffusionList(user);
}

void RemoveUserFromDiffusionList(uint32 user)
{
    if (GamePlayer* current = CurrentUser())
        current->RemoveUserFromDiffusionList(user);
}

bool IsUserInDiffusionList(uint32 user)
{
    const GamePlayer* current = CurrentUser();
    // Find returns a position, and 0 is a valid one, so the result is compared with kNotFound and
    // not tested as a truth value.
    return current && current->GetDiffusionList().Find(user) != kNotFound;
}

void EmptyDiffusionList()
{
    if (GamePlayer* current = CurrentUser())
        current->EmptyDiffusionList();
}

uint32 GetDiffusionListUserCount()
{
    const GamePlayer* current = CurrentUser();
    return current ? current->GetDiffusionList().GetCount() : 0;
}

ScriptOptional<uint32> GetDiffusionListUserIDAt(uint32 index)
{
    const GamePlayer* current = CurrentUser();
    // The index must be below the count; past it the script gets nil, which can't be confused with
    // a user number.
    if (!current || index >= current->GetDiffusionList().GetCount())
        return {};
    return {current->GetDiffusionList()[index], true};
}

// Each row ties a function to its script name, its results and its arguments. The names follow the
// order of the C++ parameters, so a changed signature needs its row changed too.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&SetRate>("microphone", "setRate", "", "nRate"),
    ScriptAPIRow<&Enable>("microphone", "enable", "bOK", "bEnable"),
    ScriptAPIRow<&GetActivityLevel>("microphone", "getActivityLevel", "nLevel", ""),
    ScriptAPIRow<&EnableSpectrumAnalyzer>("microphone", "enableSpectrumAnalyzer", "bOK", "bEnable"),
    ScriptAPIRow<&SetSpectrumWidth>("microphone", "setSpectrumWidth", "", "nWidth"),
    ScriptAPIRow<&GetSpectrumWidth>("microphone", "getSpectrumWidth", "nWidth", ""),
    ScriptAPIRow<&GetSpectrumLevels>("microphone", "getSpectrumLevels", "bOK", "tSpectrum"),
    ScriptAPIRow<&SetRecordingQuality>("microphone", "setRecordingQuality", "", "nQuality"),
    ScriptAPIRow<&StartRecordingAsMusic>("microphone", "startRecordingAsMusic", "bOK", "sMusicName"),
    ScriptAPIRow<&StopRecording>("microphone", "stopRecording", "", ""),
    ScriptAPIRow<&StartDiffusion>("microphone", "startDiffusion", "bOK", ""),
    ScriptAPIRow<&StopRecording>("microphone", "stopDiffusion", "", ""),
    ScriptAPIRow<&AddUserToDiffusionList>("microphone", "addUserToDiffusionList", "bOK", "nUserID"),
    ScriptAPIRow<&RemoveUserFromDiffusionList>("microphone", "removeUserFromDiffusionList", "", "nUserID"),
    ScriptAPIRow<&IsUserInDiffusionList>("microphone", "isUserInDiffusionList", "bYes", "nUserID"),
    ScriptAPIRow<&EmptyDiffusionList>("microphone", "emptyDiffusionList", "", ""),
    ScriptAPIRow<&GetDiffusionListUserCount>("microphone", "getDiffusionListUserCount", "nCount", ""),
    ScriptAPIRow<&GetDiffusionListUserIDAt>("microphone", "getDiffusionListUserIDAt", "nUserID", "nIndex")};

// Initialised at compile time, so the package is ready before any dynamic initialiser runs.
constinit const ScriptAPIPackage oPackage("microphone", ScriptAPIPackage::MakeList(kFunctions));
}
}

// Hands out the one static package; callers never own it.
const ScriptAPIPackage& AIScriptAPI_Microphone::GetInstance() { return MicrophonePackage::oPackage; }
}

#pragma once

#include "EngineCore/LowLevel/Foundation/CommandBuffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class HUDElement;
class HUDTimer;
class HUDTree;
class Object;

// A HUD program: commands in a byte code (a code byte, tagged arguments, the end byte 0xFF) that the
// tree runs a frame at a time. The code never leaves memory. An object argument keeps what it names,
// its kind and identity, never a bare address: it is looked up again each time the program reads it,
// so that what has gone since, or is of another kind than the command wants, is found to be nothing.
class HUDAction : public CommandBuffer
{
public:
    // What an object argument names: its handle kind (`ScriptHandleTable::Kind`, 0 for nothing) and
    // what tells it apart while it lives. A HUD component, action or timer is its address, checked
    // against its tree's live sets; a scene object its scene and object IDs (scene ID in the high
    // word); a user its ID. Other kinds keep their kind alone: no command acts on them.
    struct ObjectName
    {
        uint8 iKind = 0;
        uint64 iIdentity = 0;

        [[nodiscard]] static ObjectName Of(const HUDElement* component);
        [[nodiscard]] static ObjectName Of(const HUDAction* action);
        [[nodiscard]] static ObjectName Of(const HUDTimer* timer);
        [[nodiscard]] static ObjectName Of(const Object* object);
        [[nodiscard]] static ObjectName OfUser(uint32 userID);
        [[nodiscard]] static ObjectName OfKind(uint8 kind) { return {kind, 0}; }
    };

    // The argument tags of the byte code.
    enum Tag : uint8
    {
        kTagU8 = 1,
        kTagS8 = 2,
        kTagBool = 3,
        kTagS16 = 4,
        kTagU16 = 5,
        kTagS32 = 6,
        kTagU32 = 7,
        kTagFloat = 8,
        kTagString = 9,
        kTagObject = 10,
        kTagRuntimeValue = 11,
    };
    // Value kinds of the slots (an object slot holds an `ObjectName`), and the kinds
    // `PushCommandArgument` takes.
    enum ValueKind : uint8
    {
        kValueNone = 0,
        kValueBoolean = 1,
        kValueNumber = 2,
        kValueString = 3,
        kValueObject = 4,
    };
    enum RuntimeValue : uint8
    {
        kRuntimeLastClickedScreenPointX = 3,
        kRuntimeLastClickedScreenPointY = 4,
        kRuntimeCurrentUserMainObject = 5,
        kRuntimeCurrentUserMainCamera = 6,
        kRuntimeCallArgument0 = 7,
        kRuntimeCurrentCursorScreenPointX = 11,
        kRuntimeCurrentCursorScreenPointY = 12,
        kRuntimeCurrentUser = 13,
        kRuntimeRegister0 = 14,
        kRuntimePreviousCursorX = 18,
        kRuntimePreviousCursorY = 19,
    };
    enum Command : uint8
    {
        kCommandCallAction = 2,
        kCommandSendEventToObject = 3,
        kCommandSetVisible = 4,
        kCommandSetActive = 5,
        kCommandSetFocus = 6,
        kCommandSetPosition = 7,
        kCommandSetSize = 8,
        kCommandSetOpacity = 9,
        kCommandInterpolatePosition = 10,
        kCommandInterpolateSize = 11,
        kCommandInterpolateOpacity = 12,
        kCommandSleep = 13,
        kCommandSetCursorVisible = 14,
        kCommandStartTimer = 15,
        kCommandPauseTimer = 16,
        kCommandStopTimer = 17,
        kCommandSetCursorPosition = 18,
        kCommandPlayMovie = 19,
        kCommandPauseMovie = 20,
        kCommandStopMovie = 21,
        kCommandInterpolateProgressValue = 22,
        kCommandSendEventToUser = 23,
        kCommandStopAction = 24,
        kCommandPlaySound = 25,
        kCommandSetBackgroundColor = 26,
        kCommandSetForegroundColor = 27,
        kCommandSetBorderColor = 28,
        kCommandSetLabelText = 29,
        kCommandSetBackgroundImage = 30,
        kCommandInterpolateBackgroundColor = 31,
        kCommandInterpolateForegroundColor = 32,
        kCommandInterpolateBorderColor = 33,
        kCommandSetButtonText = 34,
        kCommandSetEditText = 35,
        kCommandEnterModalMode = 36,
        kCommandLeaveModalMode = 37,
        kCommandSetCheckText = 38,
        kCommandSetCheckState = 39,
        kCommandMatchScreenSpaceCenter = 40,
        kCommandMatchScreenSpaceBottomLeftCorner = 41,
        kCommandMatchScreenSpaceTopLeftCorner = 42,
        kCommandMatchScreenSpaceBottomRightCorner = 43,
        kCommandMatchScreenSpaceTopRightCorner = 44,
        kCommandInterpolateWidth = 45,
        kCommandInterpolateHeight = 46,
        kCommandSetWidth = 47,
        kCommandSetHeight = 48,
        kCommandMatchScreenSpaceWidth = 49,
        kCommandMatchScreenSpaceHeight = 50,
        kCommandCopyEditTextToRegister = 51,
        kCommandCopyTagToRegister = 52,
        kCommandCopyCheckStateToRegister = 53,
        kCommandCopyListItemTextToRegister = 54,
        kCommandCopyListLastSelectedItemToRegister = 55,
        kCommandCopyProgressValueToRegister = 56,
        kCommandCopySliderValueToRegister = 57,
        kCommandSetRotation = 58,
        kCommandInterpolateRotation = 59,
        kCommandSetBackgroundImageUVOffset = 60,
        kCommandSetBackgroundImageUVScale = 61,
        kCommandStopSound = 62,
        kCommandPauseSound = 63,
        kCommandResumeSound = 64,
        kCommandPlaySoundLoop = 65,
        kCommandRotate = 66,
        kCommandRestart = 67,
        kCommandFinishAction = 68,
        kCommandInterpolateBackgroundImageUVOffset = 69,
        kCommandInterpolateBackgroundImageUVScale = 70,
    };
    static constexpr uint8 kEndByte = 0xFF;
    static constexpr uint32 kCallArgumentCount = 4;
    static constexpr uint32 kRegisterCount = 4;
    // The frame time `RunToEnd` plays the rest with, and how many such frames it grants a program
    // before giving up on one that restarts itself or waits for an action that does not end.
    static constexpr float kRunToEndFrameTime = 9999.0f;
    static constexpr uint32 kMaxRunToEndFrames = 1024;

    // The byte storage of a value slot and of the program, under the HUD's memory tag.
    class HUDBuffer : public Buffer
    {
    protected:
        bool Allocate(void*& block, uint32 size) override { return AllocateBlock(block, size, kMemoryTagHUD, __FILE__, __LINE__); }
    };
    struct Value
    {
        uint8 iKind = kValueNone;
        HUDBuffer oBytes;
    };

    static void* operator new(std::size_t size, AllocationSite site) noexcept
    {
        return Memory::Allocate(uint32(size), kMemoryTagHUD, site.pSourceFile, site.iLine);
    }
    static void operator delete(void* block, std::size_t size) noexcept { Memory::Free(block, uint32(size), kMemoryTagHUD); }

    HUDAction() = default;

    [[nodiscard]] HUDTree* GetTree() const { return pTree; }
    void SetTree(HUDTree* tree) { pTree = tree; }
    [[nodiscard]] const Value& GetValue(uint32 slot) const { return aValues[slot]; }
    [[nodiscard]] uint8 GetCallArgumentCount() const { return iCallArgumentCount; }
    [[nodiscard]] float GetElapsedTime() const { return fElapsedTime; }
    [[nodiscard]] bool IsPaused() const { return bPaused; }
    void SetPaused(bool paused) { bPaused = paused; }
    // A call from a script: the slots the previous call filled are emptied, then the values stored
    // in order; past the four slots a value is refused (false).
    void ClearCallArguments();
    bool AddCallArgument(uint8 kind, const void* bytes, uint32 count);

    // Writers. The value is a word: a truth value, a float's bits or a text's address; objects are
    // pushed by name. The program's bytes are paid from the memory budget of the script that writes
    // them: a command that does not fit is refused whole with a warning (false from then until the
    // next `BeginCommand`), so that the program only ever holds whole commands.
    bool BeginCommand(uint32 code);
    bool PushCommandArgument(uint32 kind, uintptr_t value);
    bool PushCommandArgument(const ObjectName& object);
    bool PushCommandRuntimeArgument(uint32 code);
    void EndCommand();
    bool Finalize() { return true; }

    // Readers: each reads the argument at the cursor and moves past it, whatever its tag.
    float CommandRead_Number();
    bool CommandRead_Boolean();
    const char* CommandRead_String();
    ObjectName CommandRead_Object();
    void CommandRead_Unknown();
    float ReadRuntimeNumber();
    bool ReadRuntimeBoolean();
    const char* ReadRuntimeString();
    ObjectName ReadRuntimeObject();

    // The interpreter.
    bool Run(float frameTime, bool& finished);
    bool RunToEnd();
    bool Reset();
    [[nodiscard]] bool IsRunning() const;
    [[nodiscard]] static float ComputeInterpolation(uint32 type, float previous, float elapsed, float duration);


protected:
    bool Allocate(void*& block, uint32 size) override { return AllocateBlock(block, size, kMemoryTagHUD, __FILE__, __LINE__); }

private:
    enum Step : uint8
    {
        kStepNext,
        kStepWait,
        kStepRestart,
    };
    // A call or event argument, read whole before it is stored or sent.
    struct Argument;

    uint8 ReadByte();
    [[nodiscard]] uint8 PeekByte() const;
    // Up to eight bytes, little-endian.
    uint64 ReadPayload(uint32 size);
    // Room for `count` more program bytes, paid for; false, with the refusal's warning, when the
    // budget or memory refuses it.
    bool MakeRoom(uint64 count);
    // Whether a command is open; false with the lock's message.
    [[nodiscard]] bool IsOpenForArguments() const;
    // Appends to an open command, with a tail of `tailCount` bytes after the first; a refusal takes
    // the command back out.
    bool AppendToCommand(uint32 count, const void* bytes, uint32 tailCount = 0, const void* tail = nullptr);
    // The kind of the argument at the cursor: a value kind, or none for what carries no value.
    [[nodiscard]] uint8 PeekArgumentKind() const;
    Argument ReadArgument();
    // Reads the arguments up to the end byte and steps over it.
    void SkipToEndByte();
    [[nodiscard]] bool AtArgumentEnd() const { return GetReadPosition() >= GetDataSize() || PeekByte() == kEndByte; }
    [[nodiscard]] const Value* GetRuntimeSlot(uint8 code) const;

    Step RunCommand(uint8 code, float frameTime);
    Step RunCallAction();
    Step RunSendEvent(uint8 code);
    Step RunSleep(float frameTime);
    Step RunInterpolation(uint8 code, float frameTime);
    void RunComponentCommand(uint8 code, HUDElement* component);
    void RunRegisterCommand(uint8 code, HUDElement* component);
    void RunSoundCommand(uint8 code);
    void RunTimerCommand(uint8 code);
    void RunActionCommand(uint8 code);
    // The live component, action or timer of this tree that a name names, or null.
    [[nodiscard]] HUDElement* FindComponent(const ObjectName& name) const;
    [[nodiscard]] HUDAction* FindAction(const ObjectName& name) const;
    [[nodiscard]] HUDTimer* FindTimer(const ObjectName& name) const;
    // The scene object a name names in the running game, null once it is gone.
    [[nodiscard]] static Object* FindObject(const ObjectName& name);
    // The live component at the cursor's object argument, or null.
    HUDElement* ReadComponent() { return FindComponent(CommandRead_Object()); }
    // An event's object argument: the live scene object it names, or nil with a warning.
    void PushEventObject(uint32 index, const ObjectName& name);
    void StoreValue(Value& slot, uint8 kind, const void* bytes, uint32 count);
    void StoreRegister(int32 index, uint8 kind, const void* bytes, uint32 count);

    Value aValues[kCallArgumentCount + kRegisterCount];
    float fElapsedTime = 0.0f;
    // Where the open command starts in the program.
    uint32 iCommandStart = 0;
    bool bWaiting = false;
    bool bCommandOpen = false;
    bool bPaused = false;
    // Set when the open command was refused: what is pushed to it until the next one is dropped.
    bool bCommandRefused = false;
    bool bRefusalLogged = false;
    uint8 iCallArgumentCount = 0;
    // Set while `Run` walks this program: a program that finishes itself, or is finished again by
    // what it finishes, is not run inside its own run.
    bool bInRun = false;
    HUDTree* pTree = nullptr;
};
}

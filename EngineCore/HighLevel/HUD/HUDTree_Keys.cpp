#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Foundation/UTF8.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint8 kKeyShiftLeft = 28, kKeyShiftRight = 29;
// The keys that run the focused component's handlers.
constexpr uint8 kKeyUp = 30, kKeyDown = 31, kKeyReturn = 35;
// The keys that move or delete in an edit.
constexpr uint8 kKeyRight = 32, kKeyLeft = 33, kKeySpace = 36, kKeyHome = 39, kKeyEnd = 40, kKeyDelete = 42, kKeyBackspace = 76;
// Keys of the queue's events that insert nothing in UTF-8 mode.
constexpr uint8 kSilentKeys[] = {26, 27, 28, 29, 30, 31, 34, 35, 37, 38, 43, 112, 113};
// The typing order of the keys pressed in a frame when no keyboard events come.
constexpr uint8 kTypingOrderTail[] = {96, 97, 99, 100, 101, 102, 103, 104, 105, 106, 114, 107, 108, 109, 110, 111, 98};
constexpr uint8 kEditingKeysOrder[] = {kKeyBackspace, kKeyDelete, kKeyLeft, kKeyRight, kKeyEnd, kKeyHome};

// The byte a key types in byte mode, or -1.
int32 KeyCharacter(uint8 key, bool shift)
{
    constexpr uint8 kPunctuation[] = {44, 33, 58, 59, 60, 61, 62, 63, 64, 91, 93, 123, 125, 40, 41, 95, 46, 35, 47, 92, 36, 128,
                                      38, 45, 43, 42, 39, 96, 34, 124, 232, 233, 224, 231, 249};
    if (key <= 25)
        return (shift ? 'A' : 'a') + key;
    if (key == kKeySpace)
        return ' ';
    if (key >= 56 && key <= 75)
        return '0' + (key - 56) % 10;
    if (key >= 77 && key <= 111)
        return kPunctuation[key - 77];
    return key == 114 ? '%' : -1;
}
}

void HUDTree::EnterTextIntoEdit(HUDElement& edit)
{
    const bool shift = IsKeyDown(kKeyShiftLeft) || IsKeyDown(kKeyShiftRight);
    // `fromTable`: the key types its byte of the table whatever the encoding.
    const auto type = [&](uint8 key, uint16 character, bool fromTable) {
        switch (key)
        {
        case kKeyRight: edit.MoveEditCursorRight(); return;
        case kKeyLeft: edit.MoveEditCursorLeft(); return;
        case kKeySpace: edit.InsertEditCharacter(' '); return;
        case kKeyHome: edit.SetEditCursorPosition(0, false); return;
        case kKeyEnd: edit.SetEditCursorPosition(uint16(edit.GetText().GetCharCount()), false); return;
        case kKeyDelete: edit.DeleteEditCharacterAtCursor(); return;
        case kKeyBackspace: edit.DeleteEditCharacterBeforeCursor(); return;
        default: break;
        }
        if (!fromTable && edit.iTextEncoding == HUDElement::kEncodingUTF8)
        {
            char bytes[4];
            if (character && std::find(std::begin(kSilentKeys), std::end(kSilentKeys), key) == std::end(kSilentKeys))
                edit.InsertEditText(reinterpret_cast<const uint8*>(bytes), UTF8::Encode(character, bytes));
            return;
        }
        if (const int32 byte = KeyCharacter(key, shift); byte >= 0)
            edit.InsertEditCharacter(uint8(byte));
    };
    if (bKeyboardQueueEnabled)
    {
        for (const INPDevice::KeyboardEvent& event : aKeyboardEvents)
            if (event.iDown)
                type(event.iKeyCode, event.iCharacter, false);
        return;
    }
    // Without events, the keys pressed this frame type in a fixed order: letters, digits, space,
    // signs; the edit's moves and deletions come last.
    for (const auto& [first, last] : {std::pair{0, 25}, std::pair{56, 75}, std::pair{36, 36}, std::pair{77, 95}})
        for (int32 key = first; key <= last; ++key)
            if (IsKeyPressed(uint8(key)))
                type(uint8(key), 0, true);
    for (uint8 key : kTypingOrderTail)
        if (IsKeyPressed(key))
            type(key, 0, true);
    for (uint8 key : kEditingKeysOrder)
        if (IsKeyPressed(key))
            type(key, 0, true);
}

void HUDTree::UpdateFocusedComponentFromKeys(HUDElement& focused)
{
    if (IsKeyPressed(kKeyUp))
        QueueComponentAction(focused.pOnKeyUpAction);
    if (IsKeyPressed(kKeyDown))
        QueueComponentAction(focused.pOnKeyDownAction);
    if (IsKeyPressed(kKeyRight))
        QueueComponentAction(focused.pOnKeyRightAction);
    if (IsKeyPressed(kKeyLeft))
        QueueComponentAction(focused.pOnKeyLeftAction);
    const uint8 type = focused.GetType();
    // Return clicks a button and confirms an edit.
    if (IsKeyPressed(kKeyReturn) && (type == HUDElement::kTypeButton || type == HUDElement::kTypeEdit))
        QueueComponentAction(focused.pSecondaryAction);
    if (type == HUDElement::kTypeList && (focused.iKindFlags & HUDElement::kListMouseWheelHandling))
    {
        if (iWheelDelta >= 1)
            focused.ScrollListUp();
        else if (iWheelDelta <= -1)
            focused.ScrollListDown();
    }
    if (type == HUDElement::kTypeEdit)
        EnterTextIntoEdit(focused);
}
}

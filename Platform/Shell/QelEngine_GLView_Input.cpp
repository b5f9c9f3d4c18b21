#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Foundation/UTF8.h"
#include "Platform/Shell/QelEngine_Bridge.h"
#include "Platform/Shell/QelEngine_GLView.h"

#include <cstring>

namespace Quorin::Platform
{
namespace
{
constexpr int kPhaseBegan = 1;
constexpr int kPhaseMoved = 2;
constexpr int kPhaseStationary = 3;
constexpr int kPhaseEnded = 4;
constexpr int kPhaseCancelled = 5;
// Characters that come as text carry no key of their own.
constexpr unsigned char kNoKeyCode = 255;
// The engine's codes of the keys that end or change the keyboard field's text.
constexpr unsigned char kKeyReturn = 35;
constexpr unsigned char kKeyDelete = 42;
constexpr unsigned char kKeyBackspace = 76;
// A touch that begins this close to the last one, this soon after it, is one more tap in a row, as a
// touch screen counts them (the host gives no count).
constexpr float kTapDistance = 24.0f;
constexpr uint64 kTapInterval = 350000;
}

int QelEngine_GLView::CountTap(float x, float y)
{
    const uint64 now = EngineCore::Timer::GetClockMicroseconds();
    const float dx = x - fLastTapX, dy = y - fLastTapY;
    const bool again = iLastTapCount > 0 && now - iLastTapTime <= kTapInterval && dx * dx + dy * dy <= kTapDistance * kTapDistance;
    iLastTapCount = again ? iLastTapCount + 1 : 1;
    iLastTapTime = now;
    fLastTapX = x;
    fLastTapY = y;
    return iLastTapCount;
}

void QelEngine_GLView::ToDeviceCoordinates(float x, float y, float& deviceX, float& deviceY) const
{
    const float width = float(iBackingWidth ? iBackingWidth : 1);
    const float height = float(iBackingHeight ? iBackingHeight : 1);
    deviceX = fContentScale * (2.0f * x / width) - 1.0f;
    deviceY = 1.0f - 2.0f * y * fContentScale / height;
}

void QelEngine_GLView::HandleInput(const HostEvent& event)
{
    // The movie covers the game: a press ends it, and nothing reaches the engine meanwhile.
    if (oMoviePlayer.IsPlaying())
    {
        if (event.eKind == HostEvent::kFingerDown || ((event.eKind == HostEvent::kPointerButton || event.eKind == HostEvent::kKey) && event.bDown))
            oMoviePlayer.Finish();
        return;
    }
    if (event.eKind != HostEvent::kText)
        FlushPressedKey();
    if (bVirtualKeyboardVisible && HandleVirtualKeyboardInput(event))
        return;
    float x = 0.0f, y = 0.0f;
    switch (event.eKind)
    {
    case HostEvent::kPointerMove:
        ToDeviceCoordinates(event.fX, event.fY, x, y);
        QelEngine_OnMouseMove(x, y);
        break;
    case HostEvent::kPointerButton:
        // The engine's pointer has one button.
        if (event.iButton != 0)
            break;
        ToDeviceCoordinates(event.fX, event.fY, x, y);
        QelEngine_OnMouseMove(x, y);
        if (event.bDown)
            QelEngine_OnMouseButtonDown();
        else
            QelEngine_OnMouseButtonUp();
        break;
    case HostEvent::kPointerWheel:
        QelEngine_OnMouseWheel(event.fY);
        break;
    case HostEvent::kFingerDown:
    case HostEvent::kFingerMove:
    case HostEvent::kFingerUp:
    case HostEvent::kFingerCancel:
        HandleFinger(event);
        break;
    case HostEvent::kKey:
        // A press waits for the text it types, if any; a release goes at once.
        if (event.iKeyCode != kNoKeyCode && event.bDown)
            iPressedKeyCode = event.iKeyCode;
        else if (event.iKeyCode != kNoKeyCode)
            QelEngine_OnKeyboardEvent(0, event.iKeyCode, false);
        break;
    case HostEvent::kText:
        HandleText(event.aText);
        break;
    case HostEvent::kJoypadStick:
        QelEngine_OnJoypadStickMove(event.iJoypad, event.iStick, event.fX, event.fY);
        break;
    case HostEvent::kJoypadButton:
        QelEngine_OnJoypadButton(event.iJoypad, event.iButton, event.fX);
        break;
    default:
        break;
    }
}

void QelEngine_GLView::HandleFinger(const HostEvent& event)
{
    uint32 index = 0;
    while (index < aFingers.GetCount() && aFingers[index].iFinger != event.iFinger)
        ++index;
    const bool known = index < aFingers.GetCount();
    int phase = kPhaseMoved;
    if (event.eKind == HostEvent::kFingerDown)
    {
        // Without multi-touch the view takes one finger at a time; the tracked set stays bounded.
        const bool multiTouch = QelEngine_IsMultiTouchEnabled() == 1;
        if (known || (!multiTouch && aFingers.GetCount()) || aFingers.GetCount() >= kMaxTrackedFingers)
            return;
        aFingers.Add(Finger{event.iFinger, 0, 0.0f, 0.0f, CountTap(event.fX, event.fY)});
        phase = kPhaseBegan;
    }
    else if (!known)
        return;
    else if (event.eKind == HostEvent::kFingerUp)
        phase = kPhaseEnded;
    else if (event.eKind == HostEvent::kFingerCancel)
        phase = kPhaseCancelled;
    for (Finger& finger : aFingers)
        finger.iPhase = kPhaseStationary;
    Finger& finger = aFingers[index];
    finger.iPhase = phase;
    finger.fX = event.fX;
    finger.fY = event.fY;
    HandleTouches(phase);
    if (phase == kPhaseEnded || phase == kPhaseCancelled)
    {
        // The next tap is timed from the lift of the last one.
        if (finger.iTapCount == iLastTapCount)
            iLastTapTime = EngineCore::Timer::GetClockMicroseconds();
        aFingers.RemoveAt(index);
    }
}

void QelEngine_GLView::HandleTouches(int phase)
{
    if (aFingers.GetCount() == 1)
    {
        float x = 0.0f, y = 0.0f;
        ToDeviceCoordinates(aFingers[0].fX, aFingers[0].fY, x, y);
        QelEngine_OnMouseMove(x, y);
        if (phase == kPhaseBegan)
            QelEngine_OnMouseButtonDown();
        else if (phase == kPhaseEnded || phase == kPhaseCancelled)
            QelEngine_OnMouseButtonUp();
    }
    HandleMultiTouch();
}

void QelEngine_GLView::HandleMultiTouch()
{
    if (QelEngine_IsMultiTouchEnabled() != 1)
        return;
    QelEngine_TouchSlot slots[kQelEngine_TouchSlots];
    // Fingers past the fifth are not reported.
    const uint32 count = aFingers.GetCount() < kQelEngine_TouchSlots ? aFingers.GetCount() : kQelEngine_TouchSlots;
    for (uint32 i = 0; i < count; ++i)
    {
        const Finger& finger = aFingers[i];
        ToDeviceCoordinates(finger.fX, finger.fY, slots[i].fX, slots[i].fY);
        slots[i].iState = finger.iPhase;
        slots[i].iTapCount = finger.iPhase == kPhaseEnded || finger.iPhase == kPhaseCancelled ? 0 : finger.iTapCount;
    }
    QelEngine_OnMultiTouch(slots);
}

void QelEngine_GLView::FlushPressedKey()
{
    if (iPressedKeyCode == kNoKeyCode)
        return;
    QelEngine_OnKeyboardEvent(0, iPressedKeyCode, true);
    iPressedKeyCode = kNoKeyCode;
}

void QelEngine_GLView::HandleText(const char* text)
{
    // The first character of a pressed key's text is that press, as one keyboard event; other
    // characters (held keys, composed text) are pressed and released with no key of their own.
    // Characters past the 16-bit range have no code.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
    while (*cursor)
    {
        uint32 character = 0;
        const uint32 length = EngineCore::UTF8::Decode(cursor, &character);
        // A broken sequence loses its first byte only.
        cursor += length ? length : 1;
        if (character == 0 || character > 0xFFFF)
            continue;
        if (iPressedKeyCode != kNoKeyCode)
        {
            QelEngine_OnKeyboardEvent(uint16(character), iPressedKeyCode, true);
            iPressedKeyCode = kNoKeyCode;
            continue;
        }
        QelEngine_OnKeyboardEvent(uint16(character), kNoKeyCode, true);
        QelEngine_OnKeyboardEvent(uint16(character), kNoKeyCode, false);
    }
    FlushPressedKey();
}

bool QelEngine_GLView::HandleVirtualKeyboardInput(const HostEvent& event)
{
    if (!bVirtualKeyboardField)
        return false;
    if (event.eKind == HostEvent::kText)
    {
        // Only whole characters: a broken sequence never reaches the engine's text.
        const unsigned char* cursor = reinterpret_cast<const unsigned char*>(event.aText);
        const unsigned char* end = cursor + std::strlen(event.aText);
        while (cursor < end)
        {
            uint32 character = 0;
            const uint32 length = EngineCore::UTF8::Decode(cursor, &character);
            if (length && character)
                sVirtualKeyboardText.AddData(length, reinterpret_cast<const char*>(cursor));
            cursor += length ? length : 1;
        }
    }
    else if (event.eKind == HostEvent::kKey && event.iKeyCode == kKeyBackspace)
    {
        if (!event.bDown)
            return true;
        // The last character goes, with all its bytes.
        uint32 size = sVirtualKeyboardText.GetCharCount();
        const char* text = sVirtualKeyboardText.GetBuffer();
        while (size && (uint8(text[size - 1]) & 0xC0) == 0x80)
            --size;
        if (!size)
            return true;
        sVirtualKeyboardText.RemoveData(size - 1, sVirtualKeyboardText.GetCharCount() - (size - 1));
    }
    else if (event.eKind == HostEvent::kKey && event.iKeyCode == kKeyReturn)
    {
        // The return key ends editing; the next frame puts the keyboard down.
        if (event.bDown)
            QelEngine_CloseVirtualKeyboard();
        return true;
    }
    else
        // The text ends at the field's cursor: there is nothing after it to delete.
        return event.eKind == HostEvent::kKey && event.iKeyCode == kKeyDelete;
    QelEngine_SetVirtualKeyboardText(sVirtualKeyboardText.GetBuffer());
    return true;
}
}

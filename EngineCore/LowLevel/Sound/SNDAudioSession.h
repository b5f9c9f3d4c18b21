#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Stands in for the phone's audio session: a category, an active state, and interruptions (a call, an
// alarm) that begin and end. The host or a test fires the interruptions; while one lasts the session
// cannot be activated, as on the phone.
class SNDAudioSession
{
public:
    enum Category : uint32
    {
        kCategoryNone = 0,
        kCategoryAmbientSound = 1,
        // While the microphone captures.
        kCategoryPlayAndRecord = 2
    };
    // Called with true when an interruption begins and false when it ends.
    using InterruptionListener = void (*)(void* userData, bool begins);

    void Initialize(InterruptionListener listener, void* userData);
    void SetCategory(Category category) { eCategory = category; }
    [[nodiscard]] Category GetCategory() const { return eCategory; }
    // False while an interruption lasts.
    bool SetActive(bool active);
    [[nodiscard]] bool IsActive() const { return bActive; }
    [[nodiscard]] bool IsInterrupted() const { return bInterrupted; }

    // The session is deactivated by the interruption itself, as the phone does.
    void BeginInterruption();
    void EndInterruption();

private:
    InterruptionListener pfnListener = nullptr;
    void* pUserData = nullptr;
    Category eCategory = kCategoryNone;
    bool bActive = false;
    bool bInterrupted = false;
};
}

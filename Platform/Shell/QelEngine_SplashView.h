#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "Platform/Image/PNGImage.h"

namespace Quorin::Platform
{
class PlatformHost;

// The splash picture from the bundle, drawn over the view's frames, stretched to the view, until the
// game has run two frames; then, 0.25 s later, it fades out in 0.5 s and is gone. It draws in the
// host's overlay context, so the engine's cached GL state never sees it.
class QelEngine_SplashView
{
public:
    static constexpr double kFadeDelay = 0.25;
    static constexpr double kFadeDuration = 0.5;

    QelEngine_SplashView() = default;
    QelEngine_SplashView(const QelEngine_SplashView&) = delete;
    QelEngine_SplashView& operator=(const QelEngine_SplashView&) = delete;

    // The picture for a window `windowHeight` points high: "Default-568h.png" for 568, else (and when
    // that one cannot be had) "Default.png", from the bundle folder. False when there is none.
    bool Create(const EngineCore::String& bundleFolder, uint32 windowHeight);
    // Starts the fade once: later calls, and calls without a picture, do nothing.
    void Hide();
    // From `Create` until the fade has ended.
    [[nodiscard]] bool IsShown() const { return eState != kGone; }
    // True from `Create` until `Hide` starts the fade.
    [[nodiscard]] bool IsVisible() const { return eState == kShown; }
    // The picture until it is handed to GL.
    [[nodiscard]] const PNGImage& GetPicture() const { return oPicture; }
    // 1 until the fade starts, then down to 0 over its duration.
    [[nodiscard]] float GetAlpha();
    // Over what the host's drawable holds, at the current alpha, through the engine's GL table (the view
    // fills it from the host); the engine's context is current again afterwards. The picture's GL objects go with the end of the fade.
    void Draw(PlatformHost& host, uint32 backingWidth, uint32 backingHeight);

private:
    enum State : uint8
    {
        kGone,
        kShown,
        kFading,
    };

    bool MakeGLObjects();
    void DeleteGLObjects();

    State eState = kGone;
    PNGImage oPicture;
    EngineCore::Timer oFadeTimer;
    uint32 iTexture = 0;
    uint32 iProgram = 0;
    int32 iAlphaUniform = -1;
};
}

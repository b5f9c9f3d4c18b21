#pragma once

#include <cstdint>

namespace QelX
{
class AIEngineAPI;
class AIPackage;
class AudioBackend;
class NotificationCenter;

// A native plug-in's main object, as its library's "GetPlugin" entry point returns it. The engine
// does not own it.
class Plugin
{
public:
    // Sent to plug-ins whose version is at least this.
    static constexpr std::uint32_t kEngineEventsVersion = 0x01090009;
    // Asked for its audio back ends when its version is at least this.
    static constexpr std::uint32_t kAudioBackendsVersion = 0x01090200;
    // Given the notification centre when its version is at least this.
    static constexpr std::uint32_t kNotificationsVersion = 0x01090300;

    virtual ~Plugin() = default;

    [[nodiscard]] virtual std::uint32_t GetVersion() const = 0;
    virtual void SetContentsDirectory(const char* path) = 0;
    [[nodiscard]] virtual AIEngineAPI* GetAIEngineAPI() = 0;
    [[nodiscard]] virtual std::uint32_t GetAIPackageCount() const = 0;
    [[nodiscard]] virtual AIPackage* GetAIPackageAt(std::uint32_t index) = 0;
    virtual void SetPlatformHandle1(std::uint32_t handle) = 0;
    virtual void SetGraphicsDeviceHandle(void* handle) = 0;
    virtual void SetSoundDeviceHandle(void* handle) = 0;
    virtual void OnEngineEvent(std::uint32_t code, void* argument1, void* argument2) = 0;
    virtual void SetPlatformHandle2(std::uint32_t handle) = 0;
    // The audio back ends it offers; an entry may be null. Last, so that older plug-ins keep their layout.
    [[nodiscard]] virtual std::uint32_t GetAudioBackendCount() const { return 0; }
    [[nodiscard]] virtual AudioBackend* GetAudioBackendAt(std::uint32_t) { return nullptr; }
    // The centre where it observes the application's notifications by name, once registered; null
    // when its game lets it go, after which its observers are gone and the centre must not be used.
    virtual void SetNotificationCenter(NotificationCenter*) {}
};
}

// A plug-in library built with exceptions, as plug-ins may be, that throws where the engine asks it
// while it registers: "QUORIN_THROWING_PLUGIN_STEP" names the step ("entry", "version", "setup",
// "packages", "table", "backends" or "start"); any other value throws nowhere. When it does not throw it
// offers a package "thrower" with one constant and an audio back end; "QUORIN_THROWING_PLUGIN_PACKAGES",
// "…_FUNCTIONS" and "…_CONSTANTS" make it answer other counts (its functions are all null).
#include "EngineCore/QelX/AIConstant.h"
#include "EngineCore/QelX/AIEngineAPI.h"
#include "EngineCore/QelX/AIPackage.h"
#include "EngineCore/QelX/AudioBackend.h"
#include "EngineCore/QelX/Plugin.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{
void ThrowAt(const char* step)
{
    const char* chosen = std::getenv("QUORIN_THROWING_PLUGIN_STEP");
    if (chosen && std::strcmp(chosen, step) == 0)
        throw std::runtime_error(step);
}

std::uint32_t CountOr(const char* name, std::uint32_t fallback)
{
    const char* count = std::getenv(name);
    return count ? std::uint32_t(std::strtoul(count, nullptr, 0)) : fallback;
}

class ThrowingBackend : public QelX::AudioBackend
{
public:
    const char* GetName() const override { return "Throwing"; }
    std::uint32_t Init() override
    {
        ThrowAt("start");
        return 1;
    }
    void Shutdown() override {}
};

class ThrowingPackage : public QelX::AIPackage
{
public:
    ThrowingPackage() { oConstant.oValue.SetNumberValue(7.0f); }
    const char* GetName() const override { return "thrower"; }
    std::uint32_t GetFunctionCount() const override { return CountOr("QUORIN_THROWING_PLUGIN_FUNCTIONS", 0); }
    std::uint32_t GetConstantCount() const override { return CountOr("QUORIN_THROWING_PLUGIN_CONSTANTS", 1); }
    const QelX::AIFunction* GetFunctionAt(std::uint32_t) const override { return nullptr; }
    const QelX::AIConstant* GetConstantAt(std::uint32_t) const override { return &oConstant; }

private:
    QelX::AIConstant oConstant{"kSeven", {}};
};

class ThrowingTable : public QelX::AIEngineAPI
{
public:
    void RegisterCallback(std::uint32_t, QelX::AICallback) override { ThrowAt("table"); }
};

ThrowingBackend oBackend;
ThrowingPackage oPackage;
ThrowingTable oTable;

class ThrowingTestPlugin : public QelX::Plugin
{
public:
    std::uint32_t GetVersion() const override
    {
        ThrowAt("version");
        return kAudioBackendsVersion;
    }
    void SetContentsDirectory(const char*) override { ThrowAt("setup"); }
    QelX::AIEngineAPI* GetAIEngineAPI() override { return &oTable; }
    std::uint32_t GetAIPackageCount() const override
    {
        ThrowAt("packages");
        return CountOr("QUORIN_THROWING_PLUGIN_PACKAGES", 1);
    }
    QelX::AIPackage* GetAIPackageAt(std::uint32_t) override { return &oPackage; }
    void SetPlatformHandle1(std::uint32_t) override {}
    void SetGraphicsDeviceHandle(void*) override {}
    void SetSoundDeviceHandle(void*) override {}
    void OnEngineEvent(std::uint32_t, void*, void*) override {}
    void SetPlatformHandle2(std::uint32_t) override {}
    std::uint32_t GetAudioBackendCount() const override
    {
        ThrowAt("backends");
        return 1;
    }
    QelX::AudioBackend* GetAudioBackendAt(std::uint32_t) override { return &oBackend; }
};

ThrowingTestPlugin oPlugin;
}

extern "C" __attribute__((visibility("default"))) QelX::Plugin* GetPlugin()
{
    ThrowAt("entry");
    return &oPlugin;
}

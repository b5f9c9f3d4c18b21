#pragma once

#include "Platform/Headless/HeadlessGLHost.h"
#include "Tests/Support/LiveGLInitialState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// The live tests' contexts, kept for the whole test process: one per surface size and back end (more
// when a case holds two at once). Starting an EGL display and context costs llvmpipe about a quarter of
// a second, more than most cases draw. A case gets its context current and as a new one is: initial
// state, no objects, a cleared surface; a context whose state the reset cannot bring back is replaced.
class SharedLiveContexts
{
public:
    // Null, with a failure, when no context can be had.
    static Platform::HeadlessGLHost* Acquire(uint16 width, uint16 height, bool gles1)
    {
        // A cold shader cache costs more than compiling.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        std::vector<Entry>& entries = Entries();
        for (Entry& entry : entries)
        {
            if (entry.bInUse || entry.iWidth != width || entry.iHeight != height || entry.bGLES1 != gles1)
                continue;
            if (entry.pHost->MakeCurrent() && Reset(entry))
            {
                entry.bInUse = true;
                return entry.pHost.get();
            }
            // Destroying one context ends the display of all.
            DestroyAll();
            return Acquire(width, height, gles1);
        }
        Entry& entry = entries.emplace_back();
        entry.pHost = std::make_unique<Platform::HeadlessGLHost>();
        entry.iWidth = width;
        entry.iHeight = height;
        entry.bGLES1 = gles1;
        entry.pHost->Create(width, height, gles1);
        return Started(entry);
    }
    // The case is done with the context; its device is shut down.
    static void Release(Platform::HeadlessGLHost* host)
    {
        for (Entry& entry : Entries())
            if (entry.pHost.get() == host)
                entry.bInUse = false;
    }
    // Before the process ends, while EGL is still whole.
    static void DestroyAll() { Entries().clear(); }

private:
    struct Entry
    {
        std::unique_ptr<Platform::HeadlessGLHost> pHost;
        uint16 iWidth = 0;
        uint16 iHeight = 0;
        bool bGLES1 = false;
        bool bInUse = false;
        std::vector<bool> aCapabilities;
        std::vector<float> aInitialState;
    };

    static std::vector<Entry>& Entries()
    {
        static std::vector<Entry> entries;
        return entries;
    }

    static void LoadEntryPoints(Platform::HeadlessGLHost& host)
    {
        GL().Load([](const char* name, void* data) { return static_cast<Platform::HeadlessGLHost*>(data)->GetProcAddress(name); }, &host);
    }

    // A new context: its initial state, read for the next cases to be compared with.
    static Platform::HeadlessGLHost* Started(Entry& entry)
    {
        if (!entry.pHost->IsCreated())
        {
            ADD_FAILURE() << "no live context of " << entry.iWidth << "x" << entry.iHeight;
            return nullptr;
        }
        LoadEntryPoints(*entry.pHost);
        entry.aCapabilities = LiveGLState::CaptureLiveGLCapabilities(entry.bGLES1);
        entry.aInitialState = LiveGLState::CaptureLiveGLState(entry.bGLES1);
        entry.bInUse = true;
        return entry.pHost.get();
    }

    static bool Reset(Entry& entry)
    {
        LoadEntryPoints(*entry.pHost);
        uint32 width = 0, height = 0;
        entry.pHost->GetBackingSize(width, height);
        LiveGLState::ResetLiveGLState(entry.bGLES1, entry.aCapabilities, GLsizei(width), GLsizei(height));
        return LiveGLState::CaptureLiveGLState(entry.bGLES1) == entry.aInitialState;
    }
};

// A live context for one case, given back by `Destroy` or at the end of the case: one of the shared
// ones (`Create`), or one of its own on a new display (`CreateOwn`), for a case that starts the driver
// differently (its shader cache on) or checks what a new context does.
class LiveHost
{
public:
    LiveHost() = default;
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;
    ~LiveHost() { Destroy(); }

    bool Create(uint16 width, uint16 height, bool gles1)
    {
        Destroy();
        pHost = SharedLiveContexts::Acquire(width, height, gles1);
        return pHost != nullptr;
    }
    bool CreateOwn(uint16 width, uint16 height, bool gles1)
    {
        Destroy();
        // The display is the process's one: the shared contexts go with it, and come back on a new one.
        SharedLiveContexts::DestroyAll();
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        pOwn = std::make_unique<Platform::HeadlessGLHost>();
        if (!pOwn->Create(width, height, gles1))
            pOwn.reset();
        pHost = pOwn.get();
        return pHost != nullptr;
    }
    void Destroy()
    {
        if (pOwn)
            pOwn.reset();
        else if (pHost)
            SharedLiveContexts::Release(pHost);
        pHost = nullptr;
    }
    Platform::HeadlessGLHost* Get() const { return pHost; }

private:
    Platform::HeadlessGLHost* pHost = nullptr;
    std::unique_ptr<Platform::HeadlessGLHost> pOwn;
};

// Every test program that holds live tests destroys the shared contexts after its last case.
class SharedLiveContextsRelease : public ::testing::Environment
{
public:
    void TearDown() override { SharedLiveContexts::DestroyAll(); }
};
inline ::testing::Environment* const pSharedLiveContextsRelease = ::testing::AddGlobalTestEnvironment(new SharedLiveContextsRelease);
}

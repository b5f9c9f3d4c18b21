#pragma once

#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sfx.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include "Tests/Support/ScriptPackageTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// The sfx package over an object with two emitters of "Fx/Sparks" and two trails of "Fx/Blade"
// ("hFx" in Lua), and an object without sfx attributes ("hPlain").
class SfxPackageTest : public ScriptPackageTest
{
protected:
    SfxPackageTest() : ScriptPackageTest(AIScriptAPI_Sfx::GetInstance()) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        ResourceFactory* factory = pKernel->GetResourceFactory();
        pSystem = static_cast<GFXParticleSystem*>(factory->CreateRegisteredResource(GFXParticleSystem::kResourceType, "Fx/Sparks", String()));
        pTrail = static_cast<GFXPolygonTrail*>(factory->CreateRegisteredResource(GFXPolygonTrail::kResourceType, "Fx/Blade", String()));
        ASSERT_NE(pSystem, nullptr);
        ASSERT_NE(pTrail, nullptr);
        // Steps on the main thread, so that a frame's particles are there when the frame ends.
        pSystem->iFlags |= GFXParticleSystem::kFlagMainThread;
        pTrail->SetFlags(GFXPolygonTrail::kFlagEmitAtOnce);
        pFx = New(Object::kTypeSfx);
        pPlain = New();
        Rebuild();
        SetGlobal("hFx", pFx);
        SetGlobal("hPlain", pPlain);
        oFx = H(pFx);
        oPlain = H(pPlain);
    }
    void TearDown() override
    {
        if (pSystem)
            pSystem->Release();
        if (pTrail)
            pTrail->Release();
        ScriptPackageTest::TearDown();
    }

    // New sfx attributes on hFx, with their emitters and trails as the record would give them.
    void Rebuild()
    {
        pFx->DestroyAttributes(Object::kTypeSfx, true);
        pFx->CreateAttributes(Object::kTypeSfx, true);
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_NE(Sfx()->AddParticleSystem(pSystem), nullptr);
            ASSERT_NE(Sfx()->AddPolygonTrail(pTrail), nullptr);
        }
    }

    ObjectSfxAttributes* Sfx() const { return pFx->GetSfxAttributes(); }
    GFXParticleSystemInstance* EmitterAt(uint32 index) const { return Sfx()->GetParticleSystemAt(index); }
    GFXPolygonTrailInstance* TrailAt(uint32 index) const { return Sfx()->GetPolygonTrailAt(index); }
    void Frame(float seconds = 0.125f) { Sfx()->OnObjectRunOneFrame(seconds); }

    std::vector<std::string> Call(bool native, const char* function, const std::vector<QelX::AIVariable>& arguments)
    {
        return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
    }

    // A call, and what the engine objects must then hold.
    struct StateCase
    {
        const char* pFunction;
        std::vector<QelX::AIVariable> aArguments;
        std::vector<std::string> aExpected;
        std::function<void()> fnCheck;
    };

    // The cases in order through the Lua face, then again through the native face, each run on new
    // attributes after `prepare`.
    void ExpectStates(const std::vector<StateCase>& cases, const std::function<void()>& prepare = [] {})
    {
        for (bool native : {false, true})
        {
            Rebuild();
            prepare();
            for (const StateCase& test : cases)
            {
                SCOPED_TRACE(std::string(native ? "native: " : "Lua: ") + LuaCallOf(test.pFunction, test.aArguments));
                EXPECT_EQ(Call(native, test.pFunction, test.aArguments), test.aExpected);
                if (test.fnCheck)
                    test.fnCheck();
            }
        }
    }

    GFXParticleSystem* pSystem = nullptr;
    GFXPolygonTrail* pTrail = nullptr;
    Object* pFx = nullptr;
    Object* pPlain = nullptr;
    QelX::AIVariable oFx;
    QelX::AIVariable oPlain;
};
}

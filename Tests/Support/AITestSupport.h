#pragma once

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ResourceTestSupport.h"
#include "Tools/AI/AIModelSource.h"
#include "Tools/AI/LuaChunkCompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore::AITest
{
// The chunk of `source`, compiled under the script's name.
inline std::string Compile(const std::string& source, const std::string& name)
{
    Buffer chunk;
    String error;
    EXPECT_TRUE(Tools::LuaChunkCompiler::Compile(source.c_str(), name.c_str(), chunk, error)) << error.GetBuffer();
    return std::string(reinterpret_cast<const char*>(chunk.GetData()), chunk.GetDataSize());
}

// A model member's script name, "-" for none.
inline std::string NameOf(const Script* script) { return script ? script->GetName().GetBuffer() : "-"; }

// Objects that values name by IDs, standing in for scene objects: the kernel's object hooks read
// these records, and a fake current game lets values resolve them.
struct FakeObject
{
    uint32 iSceneID = 0;
    uint32 iObjectID = 0;
    bool bInScene = true;
    bool bGone = false;

    Object* AsObject() { return reinterpret_cast<Object*>(this); }
};

class FakeObjects
{
public:
    explicit FakeObjects(std::vector<FakeObject>& objects)
    {
        All() = &objects;
        Kernel* kernel = Kernel::GetInstance();
        oSaved = kernel->GetHooks();
        KernelHooks hooks = oSaved;
        hooks.pfnGetObjectIDs = [](const Object* object, uint32& sceneID, uint32& objectID) {
            const FakeObject* fake = reinterpret_cast<const FakeObject*>(object);
            sceneID = fake->bInScene ? fake->iSceneID : 0;
            objectID = fake->iObjectID;
            return fake->bInScene;
        };
        // Stand-ins are inactive objects that take events, outside any scene the AI could pause.
        hooks.pfnIsObjectActive = [](const Object*) { return false; };
        hooks.pfnObjectReceivesEventsWhileInactive = [](const Object*) { return true; };
        hooks.pfnGetObjectScene = [](const Object*) -> Scene* { return nullptr; };
        hooks.pfnFindObject = [](Game*, uint32 objectID, uint32 sceneID) -> Object* {
            for (FakeObject& fake : *All())
                if (!fake.bGone && fake.iObjectID == objectID && (fake.bInScene ? fake.iSceneID : 0) == sceneID)
                    return fake.AsObject();
            return nullptr;
        };
        EXPECT_TRUE(kernel->SetHooks(hooks));
        kernel->SetCurrentGame(reinterpret_cast<Game*>(this));
    }
    ~FakeObjects()
    {
        Kernel::GetInstance()->SetCurrentGame(nullptr);
        Kernel::GetInstance()->SetHooks(oSaved);
    }

private:
    static std::vector<FakeObject>*& All()
    {
        static std::vector<FakeObject>* objects = nullptr;
        return objects;
    }

    KernelHooks oSaved;
};

// Scripts, XML templates and AI models made by the resource factory over a fresh root folder.
class AIResourceTest : public Testing::ResourceTest
{
protected:
    AIResourceTest()
    {
        oFactory.SetCreateFunction(Script::kResourceType, &Script::Create);
        oFactory.SetCreateFunction(XMLTemplate::kResourceType, &XMLTemplate::Create);
        oFactory.SetCreateFunction(AIModel::kResourceType, &AIModel::Create);
    }

    template <typename T>
    T* Get(const char* name)
    {
        return static_cast<T*>(oFactory.GetResource(T::kResourceType, name, String(), false));
    }

    std::string ModelPath(const std::string& name) const { return "Resources/AIModels/" + name + ".aim"; }
    std::string ScriptPath(const std::string& name, const char* extension = "lub") const
    {
        return "Resources/Scripts/" + name + "." + extension;
    }

    // A compiled script file under the scripts folder, declaring `declaration` ("Guard.think").
    void WriteScript(const std::string& name, const std::string& declaration, const std::string& body = "")
    {
        oFolder.Write(ScriptPath(name), Compile("function " + declaration + " ( )\n" + body + "\nend\n", name));
    }

    // Builds a model folder of Lua sources into the root folder with the tool's library.
    bool BuildModel(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const std::string source = "sources/" + name;
        for (const auto& [path, text] : files)
            oFolder.Write(source + "/" + path, text);
        return Tools::AIModelSource::Build((oFolder / source).c_str(), name.c_str(), sRoot);
    }
};

// The AI room's own package registry: an empty "ai" package, the one the runtime opens into every
// state, whose functions a test sets itself.
class AIRoomScriptAPI : public ScriptAPI
{
public:
    AIRoomScriptAPI()
    {
        static constexpr ScriptAPIPackage kAI("ai");
        AddPackage(&kAI);
    }
};

// A game's runtime as the kernel's current game hands it out, over fake objects, with models built
// by the model tool. `Registry` is the package registry the runtime binds: the AI room's own tests
// bind `AIRoomScriptAPI`, the script packages' tests every package.
template <typename Registry>
class AIRuntimeResourceTestOn : public AIResourceTest
{
protected:
    using Files = std::vector<std::pair<std::string, std::string>>;

    AIRuntimeResourceTestOn()
    {
        Kernel* kernel = Kernel::GetInstance();
        oSaved = kernel->GetHooks();
        KernelHooks hooks = oSaved;
        hooks.pfnGetAIRuntime = [](Game*) { return Current(); };
        EXPECT_TRUE(kernel->SetHooks(hooks));
        Current() = &oRuntime;
        oRuntime.SetScriptAPI(&oAPI);
    }
    ~AIRuntimeResourceTestOn() override
    {
        for (AIModel* model : aModels)
            model->Release();
        Kernel::GetInstance()->SetHooks(oSaved);
        Current() = nullptr;
    }

    static AIRuntime*& Current()
    {
        static AIRuntime* runtime = nullptr;
        return runtime;
    }

    // Built by the model tool, then loaded (and so registered) by the factory.
    AIModel* Load(const std::string& name, const Files& files)
    {
        EXPECT_TRUE(BuildModel(name, files));
        AIModel* model = Get<AIModel>(name.c_str());
        if (model)
            aModels.push_back(model);
        return model;
    }

    std::vector<FakeObject> aObjects;
    FakeObjects oObjects{aObjects};
    KernelHooks oSaved;
    Registry oAPI;
    AIRuntime oRuntime;
    std::vector<AIModel*> aModels;
};
using AIRuntimeResourceTest = AIRuntimeResourceTestOn<AIRoomScriptAPI>;
}

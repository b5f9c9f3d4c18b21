// Reads arbitrary bytes as a scene file with the high-level services of a running kernel. Every other
// path serves the input too, so the models and AI models named inside lead back to it. A scene that
// loads is saved, and what is saved must load again, twice over, with its models read from the same
// input. The first reload may still drop what the input's damage left (an AI controller whose section
// failed keeps no instance and is written empty); from then on the size must hold (not every byte: a
// rotation off unit length is renormalised at each refresh and may move by a rounding). Once the input
// is done no scene, object or model may stay alive.

#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Fuzz/Core/ServedBytes.h"
#include "Fuzz/Object/ObjectModelRelease.h"

#include <cstdlib>
#include <cstring>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Fuzzing::ReleaseModels;
using Quorin::Fuzzing::ServedBytes;

// The scene file's bytes, and what every other path serves.
struct Served
{
    ServedBytes oScene;
    ServedBytes oOthers;

    static bool Serve(String& path, Buffer& file, float& progress, uint32& offset, uint32& total, void* userData)
    {
        Served& served = *static_cast<Served*>(userData);
        const bool scene = path.GetCharCount() > 4 && std::strcmp(path.GetBuffer() + path.GetCharCount() - 4, ".scn") == 0;
        return ServedBytes::Serve(path, file, progress, offset, total, scene ? &served.oScene : &served.oOthers);
    }
};

// The served bytes read as the scene of that name; null when they do not load.
Scene* LoadScene(const char* name, const uint8* bytes, uint32 size, const uint8* others, uint32 otherSize)
{
    Served source{{bytes, size}, {others, otherSize}};
    File::SetOpenFileCallback(&Served::Serve, &source);
    Scene* scene = Kernel::GetInstance()->GetSceneFactory()->GetScene(String(name), String());
    const bool loaded = scene && scene->Load();
    File::SetOpenFileCallback(nullptr, nullptr);
    if (!loaded && scene)
        scene->Release();
    return loaded ? scene : nullptr;
}

void Save(Scene* scene, File& file)
{
    file.OpenInMemory(true);
    file << String(SceneFile::GetTag(scene->GetSaveFormat())) << SceneFile::kVersion;
    scene->WriteContent(file);
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    if (!HighLevelServices::Install() || !Kernel::GetInstance()->Init(1))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
    const uint32 used = objects->GetUsedCount();
    if (Scene* scene = LoadScene("Fuzz", data, uint32(size), data, uint32(size)))
    {
        File generations[3];
        Save(scene, generations[0]);
        scene->Release();
        for (uint32 i = 1; i < 3; ++i)
        {
            Scene* again = LoadScene("Again", generations[i - 1].GetData(), generations[i - 1].GetDataSize(), data, uint32(size));
            if (!again)
                std::abort();
            Save(again, generations[i]);
            again->Release();
        }
        if (generations[2].GetDataSize() != generations[1].GetDataSize())
            std::abort();
    }
    ReleaseModels();
    if (Kernel::GetInstance()->GetSceneFactory()->GetSceneCount() != 0 || objects->GetUsedCount() != used)
        std::abort();
    return 0;
}

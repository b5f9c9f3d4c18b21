// Reads arbitrary bytes as one object record in its section (first byte even) or as an object model
// file (odd), with the high-level services of a running kernel. Every path serves the same bytes, so
// the model names inside lead back to them. A record that loads is saved and must load again; once
// the input is done no object, no model and no streamed file (a referenced movie's) may stay alive.
// A stream that an object keeps after its load reads through whatever callback is set: setting the
// next one waits for its calls, so the bytes on a load's stack are never read once it returns.

#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Fuzz/Core/ServedBytes.h"
#include "Fuzz/Object/ObjectModelRelease.h"

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Fuzzing::ReleaseModels;
using Quorin::Fuzzing::ServedBytes;

// Reads the served bytes as a sectioned record into a new object; null when they do not load.
Object* LoadRecord(const uint8* bytes, uint32 size)
{
    ServedBytes source{bytes, size};
    File::SetOpenFileCallback(&ServedBytes::Serve, &source);
    Object* object = Kernel::GetInstance()->GetObjectFactory()->CreateObject(0, 0);
    File file;
    bool loaded = object && file.OpenForLoad("Records/Fuzz");
    if (loaded)
    {
        file.BeginReadSection();
        loaded = file.GetCurrentSectionSize() && object->LoadSection(file);
        file.EndReadSection();
    }
    File::SetOpenFileCallback(nullptr, nullptr);
    if (!loaded && object)
        object->Release();
    return loaded ? object : nullptr;
}

void FuzzRecord(const uint8* bytes, uint32 size)
{
    Object* object = LoadRecord(bytes, size);
    if (!object)
        return;
    File saved;
    saved.OpenInMemory(true);
    saved.BeginWriteSection();
    object->Save(saved);
    saved.EndWriteSection();
    Object* again = LoadRecord(saved.GetData(), saved.GetDataSize());
    if (!again)
        std::abort();
    again->Release();
    object->Release();
}

void FuzzModel(const uint8* bytes, uint32 size)
{
    ServedBytes source{bytes, size};
    File::SetOpenFileCallback(&ServedBytes::Serve, &source);
    ObjectModel* model = Kernel::GetInstance()->GetObjectModelFactory()->GetObjectModel("Fuzz", String());
    File::SetOpenFileCallback(nullptr, nullptr);
    if (!model)
        return;
    File written;
    written.OpenInMemory(true);
    model->Write(written);
    model->Release();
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
    if (size < 1 || size > 0xFFFFFFFFu)
        return 0;
    ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
    const uint32 used = objects->GetUsedCount();
    if (data[0] & 1)
        FuzzModel(data + 1, uint32(size - 1));
    else
        FuzzRecord(data + 1, uint32(size - 1));
    ReleaseModels();
    FileManager* files = CoreServices::GetFileManager();
    if (Kernel::GetInstance()->GetObjectModelFactory()->GetObjectModelCount() != 0 || objects->GetUsedCount() != used ||
        (files && files->GetStreamedFileCount() != 0))
        std::abort();
    return 0;
}

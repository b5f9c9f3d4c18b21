// Loads arbitrary bytes as an AI model file through the resource factory (every version's layout),
// walks what it read and lets it go. Scripts and XML templates the file names are not found: only
// the model's own path is served.

#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Fuzz/Core/ServedBytes.h"

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

using Quorin::Fuzzing::ServedBytes;

ServedBytes gSource{nullptr, 0};

bool Serve(String& path, Buffer& file, float& progress, uint32& offset, uint32& total, void* source)
{
    return path.EndsWith(".aim") && ServedBytes::Serve(path, file, progress, offset, total, source);
}

ResourceFactory* gFactory = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::SetEnabled(false);
    gFactory = new ResourceFactory();
    gFactory->SetCreateFunction(Script::kResourceType, &Script::Create);
    gFactory->SetCreateFunction(XMLTemplate::kResourceType, &XMLTemplate::Create);
    gFactory->SetCreateFunction(AIModel::kResourceType, &AIModel::Create);
    CoreServices::SetResourceFactory(gFactory);
    File::SetOpenFileCallback(&Serve, &gSource);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFFu)
        return 0;
    gSource = {data, uint32(size)};
    AIModel* model = static_cast<AIModel*>(gFactory->GetResource(AIModel::kResourceType, "Fuzz/Model", String(), false));
    if (!model)
        return 0;
    Array<ResourceRef> references;
    model->CollectReferencedResources(ResourceKind::kAny, references, false);
    if (model->GetInitialState().GetCharCount() && !model->GetStates().Contains(model->GetInitialState()))
        std::abort();
    model->Release();
    if (gFactory->GetPersistentResourceCount() != 0)
        std::abort();
    return 0;
}

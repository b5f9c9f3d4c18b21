// Loads arbitrary bytes as a HUD template through the resource factory, saves it again, builds two
// instances of it in a tree (the second over the first), plays the tree a few frames, finishes every
// action and destroys the instances.

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "Fuzz/Core/ServedResources.h"

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

ResourceFactory* gFactory = nullptr;
Fuzzing::ServedBytes gSource{nullptr, 0};

void Exercise(const HUDTemplate& pattern)
{
    File saved;
    saved.OpenInMemory(true);
    pattern.WriteContent(saved, HUDTemplate::kVersion, false);
    saved.Close();

    HUDTree* tree = new (QUORIN_HERE) HUDTree();
    tree->CreateTemplateInstance(&pattern, "a");
    tree->CreateTemplateInstance(&pattern, "a");
    tree->CreateTemplateInstance(&pattern, "b");
    for (uint32 i = 0; i < pattern.GetActionDescs().GetCount(); ++i)
    {
        String tag("a.");
        tag += pattern.GetActionDescs().GetKeyAt(i);
        tree->CallAction(tree->GetAction(tag));
    }
    for (float frame : {0.0f, 0.016f, 0.25f, 1.0f, 100.0f})
        tree->Update(frame);
    tree->FinishAllActions(false);
    tree->DestroyTemplateInstance("a");
    tree->Update(0.1f);
    tree->Release();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFactory = Fuzzing::ServeResources({{HUDTemplate::kResourceType, &HUDTemplate::Create}}, gSource);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return 0;
    gSource = {data, uint32(size)};
    if (Resource* pattern = gFactory->GetResource(HUDTemplate::kResourceType, "Fuzz", String(), true))
    {
        Exercise(*static_cast<HUDTemplate*>(pattern));
        pattern->Release();
    }
    // Nothing outlives its input.
    if (gFactory->GetPersistentResourceCount() != 0)
        std::abort();
    return 0;
}

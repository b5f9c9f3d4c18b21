#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"

namespace Quorin::EngineCore
{
void Object::Release()
{
    if (--iReferenceCount == 0 && pFactory)
        pFactory->DestroyObject(this);
}

void Object::DestroyAttributes(uint32 typeFlags, bool)
{
    if ((typeFlags & kTypeGroup) && pGroupAttributes)
    {
        Memory::Delete(pGroupAttributes, kMemoryTagObjects);
        pGroupAttributes = nullptr;
    }
    iTypeFlags &= ~typeFlags;
}

void Object::Reset()
{
    DestroyAttributes(iTypeFlags | kTypeGroup, false);
    Memory::Delete(pAIController, kMemoryTagAI);
    pAIController = nullptr;
    if (pModel)
        pModel->Release();
    pModel = nullptr;
    pFactory = nullptr;
    pScene = nullptr;
    pParent = nullptr;
    iReferenceCount = 0;
    iID = 0;
    iTypeFlags = iFlags = iRuntimeFlags = 0;
    // A pool item starts where a new object does: at the origin, in no tree.
    oTransform.~Transform();
    new (&oTransform) Transform();
}
}

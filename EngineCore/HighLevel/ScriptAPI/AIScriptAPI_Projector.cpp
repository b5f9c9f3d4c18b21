#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Projector.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

namespace Quorin::EngineCore
{
namespace
{
namespace ProjectorPackage
{
using ObjectHandle = ScriptHandle<ScriptHandleTable::kKindObject, Object>;

// Bit numbers past the 16-bit mask select no bit.
uint16 MaskBit(uint32 bit) { return bit < 16 ? uint16(1u << bit) : uint16(0); }

void SetClipMaskBit(ObjectHandle object, uint32 bit, bool value)
{
    if (ObjectProjectorAttributes* projector = object->GetProjectorAttributes())
        projector->SetClipMask(uint16(value ? projector->GetClipMask() | MaskBit(bit) : projector->GetClipMask() & ~MaskBit(bit)));
}

bool GetClipMaskBit(ObjectHandle object, uint32 bit)
{
    const ObjectProjectorAttributes* projector = object->GetProjectorAttributes();
    return projector && (projector->GetClipMask() & MaskBit(bit)) != 0;
}

constexpr ScriptAPIFunction kFunctions[] = {ScriptAPIRow<&SetClipMaskBit>("projector", "setClipMaskBit", "", "hObject, nBit, bValue"),
                                            ScriptAPIRow<&GetClipMaskBit>("projector", "getClipMaskBit", "bValue", "hObject, nBit")};

constinit const AIScriptAPI_Projector oPackage(ScriptAPITablePackage::MakeList(kFunctions));
}
}

const AIScriptAPI_Projector& AIScriptAPI_Projector::GetInstance() { return ProjectorPackage::oPackage; }
}

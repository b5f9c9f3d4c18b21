#pragma once

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "Tools/Object/ObjectRecordDescription.h"

namespace Quorin::Tools
{
// Everything a model file ("mdo") can say, as the writer takes it, in any version from 0 to 6.
struct ObjectModelDescription
{
    // "RwX", "RwI" or "RwP"; anything else makes a file the engine refuses.
    EngineCore::String sTag = "RwX";
    uint8 iVersion = EngineCore::ObjectModel::kVersion;
    // Versions 1 to 5.
    uint32 iReserved = 0;
    // Version 6 and later.
    EngineCore::Array<EngineCore::ResourceRef> aReferencedResources;
    // Enabled unless told otherwise: the engine draws no instance of a disabled model.
    uint32 iFlags = EngineCore::ObjectModel::kFlagEnabled;
    // Versions 1 to 3.
    EngineCore::String sName;
    // Versions 1 to 4: centre and radius.
    float aBounds[4] = {};
    // Without a template the model's template section is empty.
    bool bHasTemplate = true;
    ObjectRecordDescription oTemplate;
};
}

#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "xml" package: XML documents that scripts build, read, change, parse and write, reached
// through handles to documents, elements and attributes.
class AIScriptAPI_XML
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}

#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "xml" package: XML documents that scripts build, read, change, parse and write, reached
// through handles to documents, elements and attributes.
class AIScriptAPI_XML : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_XML& GetInstance();

    constexpr explicit AIScriptAPI_XML(List publicList) : ScriptAPITablePackage("xml", publicList) {}
};
}

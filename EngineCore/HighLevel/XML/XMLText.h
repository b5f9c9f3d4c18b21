#pragma once

#include "EngineCore/LowLevel/Foundation/CountedString.h"

namespace Quorin::EngineCore
{
// Names, texts and values of nodes and attributes: scripts build documents, so what they put in them
// counts under the XML tag, which a script budget gates.
using XMLText = CountedString<kMemoryTagXML>;
}

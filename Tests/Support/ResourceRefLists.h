#pragma once

#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A searched list of resource references as (kind, name) pairs, which tests compare and print.
using Refs = std::vector<std::pair<uint32, std::string>>;

inline Refs ToRefs(const Array<ResourceRef>& refs)
{
    Refs result;
    for (const ResourceRef& ref : refs)
        result.emplace_back(ref.iType, ref.sName.GetBuffer());
    return result;
}
}

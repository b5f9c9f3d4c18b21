#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
// How a resource names another it refers to: its kind and its name.
struct ResourceRef
{
    uint8 iType = 0;
    String sName;

    // Names compare byte for byte, case included.
    friend bool operator==(const ResourceRef& a, const ResourceRef& b) { return a.iType == b.iType && a.sName == b.sName; }
};
}

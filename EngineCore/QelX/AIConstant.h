#pragma once

#include "EngineCore/QelX/AIVariable.h"

namespace QelX
{
// A constant of a plug-in package: scripts see a string, a number or nil.
struct AIConstant
{
    const char* pName;
    AIVariable oValue;
};
}

#pragma once

#include "EngineCore/QelX/AIEngineAPI.h"

namespace QelX
{
// A function that a plug-in package offers to scripts; the engine reads only these two fields.
struct AIFunction
{
    const char* pName;
    AICallback pCallback;
};
}

#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
// Loads object models by name from the "Models/" folder and shares them; one, owned by the kernel.
class ObjectModelFactory
{
public:
    ObjectModelFactory() : sFolder("Models/") {}

    const String& GetFolder() const { return sFolder; }
    void Dump() const;

private:
    String sFolder;
};
}

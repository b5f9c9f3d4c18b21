#pragma once

#include "EngineCore/LowLevel/Core/ResourceFactory.h"

namespace Quorin::Tools
{
// A document's own resource factory, the process's factory while the document lives, so that the
// resources it makes and refers to come from its kinds and leave its tables. At its end the factory
// that was there before comes back (documents end in the reverse order of their making, as locals
// do), unless another has taken its place since (a kernel started in the same process), which stays:
// the engine's resources must go on leaving the engine's tables.
class DocumentResourceFactory : public EngineCore::ResourceFactory
{
public:
    DocumentResourceFactory();
    ~DocumentResourceFactory();
    DocumentResourceFactory(const DocumentResourceFactory&) = delete;
    DocumentResourceFactory& operator=(const DocumentResourceFactory&) = delete;

private:
    EngineCore::ResourceFactory* pPrevious;
};
}

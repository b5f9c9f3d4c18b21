/*
 * Swaps a document's factory into CoreServices for the document's lifetime.
 */
#include "Tools/Common/DocumentResourceFactory.h"

#include "EngineCore/LowLevel/Foundation/CoreServices.h"

namespace Quorin::Tools
{
using EngineCore::CoreServices;

// The member initialiser reads the old factory before the body replaces it.
DocumentResourceFactory::DocumentResourceFactory() : pPrevious(CoreServices::GetResourceFactory()) { CoreServices::SetResourceFactory(this); }

DocumentResourceFactory::~DocumentResourceFactory()
{
    if (CoreServices::GetResourceFactory() == this)
        CoreServices::SetResourceFactory(pPrevious);
}
}

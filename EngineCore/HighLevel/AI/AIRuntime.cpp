#include "EngineCore/HighLevel/AI/AIRuntime.h"

namespace Quorin::EngineCore
{
void AIRuntime::Reinitialize() { ForgetPlugins(); }

bool AIRuntime::RegisterPlugin(QelX::Plugin* plugin)
{
    if (!plugin)
        return false;
    return aPlugins.Find(plugin) != kNotFound || aPlugins.Add(plugin) != kNotFound;
}

void AIRuntime::ForgetPlugins()
{
    aPlugins.RemoveAll(false);
    aPluginFunctions.RemoveAll(false);
    aPluginConstants.RemoveAll(false);
}
}

#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Quorin::EngineCore
{
bool Renderer::Render(Scene*, bool)
{
    EndView();
    return true;
}

bool Renderer::RenderStereoscopic(Scene* scene, float, float, const float*, const float*, const float*, uint8, bool clear)
{
    return Render(scene, clear);
}
}

#pragma once

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"

namespace Quorin::EngineCore::Testing
{
// Bodies of the shapes most cases drop and land, over `Base`'s `NewBody` (an owner placed, with its
// controller's dynamics and collisions on).
template <typename Base>
class DYNBodiesOn : public Base
{
protected:
    DYNController& NewSphere(const Vector3& position, float radius)
    {
        DYNController& body = this->NewBody(position);
        body.CreateSphereBody(radius);
        return body;
    }

    // A box that collides but does not move: what a dropped body lands on.
    DYNController& NewGround(const Vector3& size)
    {
        DYNController& ground = this->NewBody(Vector3(0.0f, 0.0f, 0.0f));
        ground.CreateBoxBody(size);
        ground.EnableDynamics(false);
        return ground;
    }

    static Vector3 PositionOf(const DYNController& body) { return body.GetOwner()->GetTransform().QueryGlobalTranslation(); }
};
}

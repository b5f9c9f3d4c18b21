#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class AIController;
class Object;

// What a HUD needs of its user: who it is, its AI models and the objects its input events and pick
// rays start from. The game's user implements it: the HUD lies below the game.
class HUDUser
{
public:
    [[nodiscard]] virtual uint32 GetHUDUserID() const = 0;
    [[nodiscard]] virtual AIController* GetHUDAIController() const = 0;
    [[nodiscard]] virtual Object* GetHUDMainObject() const = 0;
    [[nodiscard]] virtual Object* GetHUDMainCamera() const = 0;
    [[nodiscard]] virtual Object* GetHUDActiveCamera() const = 0;

protected:
    ~HUDUser() = default;
};
}

#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Quorin::EngineCore
{
Game::~Game()
{
    if (GameFactory* factory = Kernel::GetInstance()->GetGameFactory())
        factory->RemoveGame(this);
}

void Game::Release()
{
    if (DropReference())
        delete this;
}

bool Game::Update() { return true; }

void Game::ApplicationWillQuit() {}
}

function ShowcaseUser.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    hud.setLabelText ( hud.getComponent ( this.getUser ( ), "showcase.frames" ), "" .. this.frames ( ) )
    local hScene = application.getCurrentUserScene ( )
    local hWalker = scene.getTaggedObject ( hScene, "Walker" )
    if navigation.getPathNodeCount ( hWalker ) > 0 then
        this.walkerHadPath ( true )
    end
    if this.frames ( ) ~= 60 then
        return
    end
    local hComet = scene.getTaggedObject ( hScene, "Comet" )
    log.message ( "Showcase: the comet has ", sfx.getParticleEmitterCount ( hComet ), " emitter(s), ",
                  sfx.getParticleEmitterAliveParticleCountAt ( hComet, 0 ) > 0, " for live particles, and ", sfx.getTrailCount ( hComet ), " trail(s)" )
    log.message ( "Showcase: the walker stands on the navigation mesh: ", navigation.getNode ( hWalker ) ~= nil,
                  ", and has had a path: ", this.walkerHadPath ( ) )
    local hWall = scene.getTaggedObject ( hScene, "Wall" )
    local x0, y0, z0 = object.getBoundingBoxMin ( hWall )
    local x1, y1, z1 = object.getBoundingBoxMax ( hWall )
    log.message ( "Showcase: the wall's occluder spans ", x0, " ", y0, " ", z0, " to ", x1, " ", y1, " ", z1 )
end

function HeightMap.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    local hScene = object.getScene ( this.getObject ( ) )
    if this.frames ( ) == 1 then
        -- The ridge's chunks are shown as themselves, not through their roots, so their own textures stream in.
        scene.setTerrainLODSwitchThreshold ( hScene, 0.02 )
    elseif this.frames ( ) == 60 then
        log.message ( "Showcase: the ridge's textures have streamed in: ", scene.getTerrainStatus ( hScene ) )
        log.message ( "Showcase: the ridge has ", scene.getTerrainVegetationLayerCount ( hScene ), " vegetation layer(s)" )
    end
    if this.frames ( ) ~= 30 then
        return
    end
    log.message ( "Showcase: the game holds ", application.getLoadedResourceCount ( 23 ), " height map(s), Ridge loaded: ",
                  application.isResourceLoaded ( "Ridge", 23 ), ", and the ridge's peak stands ", scene.getTerrainHeight ( hScene, 8, -32 ), " high" )
end

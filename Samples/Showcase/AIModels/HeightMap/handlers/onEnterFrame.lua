function HeightMap.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) ~= 30 then
        return
    end
    local hScene = object.getScene ( this.getObject ( ) )
    log.message ( "Showcase: the game holds ", application.getLoadedResourceCount ( 23 ), " height map(s), Ridge loaded: ",
                  application.isResourceLoaded ( "Ridge", 23 ), ", and the ridge's peak stands ", scene.getTerrainHeight ( hScene, 8, -32 ), " high" )
end

function HeightMap.onInit ( )
    -- The ridge's height maps, loaded by name through the resource factory and held while the game runs.
    application.forceResourceToStayLoaded ( "Ridge", 23, true )
    application.forceResourceToStayLoaded ( "RidgeLow", 23, true )
end

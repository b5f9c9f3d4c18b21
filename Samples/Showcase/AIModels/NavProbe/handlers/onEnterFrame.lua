function NavProbe.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) ~= 60 then
        return
    end
    local hObject = this.getObject ( )
    local px, py, pz = object.getTranslation ( hObject, object.kGlobalSpace )
    navigation.setNearestNode ( hObject, hObject )
    local x, y, z = navigation.getNodeTranslation ( object.getScene ( hObject ), navigation.getNode ( hObject ) )
    log.message ( "Showcase: the probe at ", px, " ", py, " ", pz, " stands on the node at ", x, " ", y, " ", z )
end

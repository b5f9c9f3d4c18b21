function Poser.onEnterFrame ( )
    local hObject = this.getObject ( )
    local wave = this.wave ( )
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) == 30 then
        animation.setPlaybackCursor ( hObject, 0, table.getAt ( wave, 0 ) )
    elseif this.frames ( ) == 60 then
        local x, y, z = object.getTranslation ( hObject, object.kParentSpace )
        log.message ( "Showcase: the ", this.label ( ), " poser, at ", table.getAt ( wave, 1 ), " (key frame ", table.getAt ( wave, 0 ),
                      "), stands ", y, " high; its wave's last part holds ", table.getSize ( table.getAt ( wave, 2 ) ), " values" )
    end
end

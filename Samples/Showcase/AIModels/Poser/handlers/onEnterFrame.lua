function Poser.onEnterFrame ( )
    local hObject = this.getObject ( )
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) == 30 then
        animation.setPlaybackCursor ( hObject, 0, 15 )
    elseif this.frames ( ) == 60 then
        local x, y, z = object.getTranslation ( hObject, object.kParentSpace )
        log.message ( "Showcase: the ", this.label ( ), " poser stands ", y, " high" )
    end
end

function Dumbbell.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) ~= 60 then
        return
    end
    local hObject = this.getObject ( )
    local x, y, z = dynamics.getOffset ( hObject )
    log.message ( "Showcase: the dumbbell's body is of type ", dynamics.getBodyType ( hObject ), ", mass ", dynamics.getMass ( hObject ),
                  ", friction ", dynamics.getFriction ( hObject ), ", bounce ", dynamics.getBounce ( hObject ), ", offset ", x, " ", y, " ", z,
                  ", category bit 15: ", dynamics.getCollisionCategoryBit ( hObject, 15 ) )
end

function Mover.onEnterFrame ( )
    local hObject = this.getObject ( )
    this.frames ( this.frames ( ) + 1 )
    object.translate ( hObject, this.pace ( ), 0, 0, object.kGlobalSpace )
    local x, y, z = object.getTranslation ( hObject, object.kGlobalSpace )
    if ( x > 6 and this.pace ( ) > 0 ) or ( x < -6 and this.pace ( ) < 0 ) then
        this.pace ( -this.pace ( ) )
    end
    if this.frames ( ) % 60 == 0 then
        log.message ( "Mover ", hObject, " at frame ", this.frames ( ), ": x = ", x )
    end
end

function Mover.onInit ( )
    local x, y, z = object.getTranslation ( this.getObject ( ), object.kGlobalSpace )
    if x > 0 then
        this.pace ( -this.pace ( ) )
    end
    log.message ( "Mover ", this.getObject ( ), " starts at x = ", x )
end

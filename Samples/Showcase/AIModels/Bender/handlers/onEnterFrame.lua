function Bender.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    local hObject = this.getObject ( )
    local nAngle = 30 * math.sin ( this.frames ( ) * 1.2 )
    shape.overrideSkeletonJointRotation ( hObject, "Spine", 0, 0, nAngle, object.kLocalSpace, 1 )
    shape.overrideSkeletonJointRotation ( hObject, "Neck", 0, 0, 2 * nAngle, object.kLocalSpace, 1 )
    if this.frames ( ) == 60 then
        local x, y, z = shape.getSkeletonJointTranslation ( hObject, "Neck", object.kLocalSpace )
        local nLean = math.vectorLength ( x, y - 1.6, z )
        log.message ( "Showcase: the bender's neck joint leans ", math.floor ( nLean * 100 + 0.5 ) / 100,
                      " units from its rest at 0 1.6 0" )
    end
end

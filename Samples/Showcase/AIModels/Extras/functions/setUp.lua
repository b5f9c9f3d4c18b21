function Extras.setUp ( )
    local hObject = this.getObject ( )
    local hUser = application.getCurrentUser ( )
    -- A Catmull-Rom curve through four points in front of the walkers, green shading to yellow.
    shape.addCurve ( hObject, shape.kCurveTypeCatmullRom )
    shape.addCurvePoint ( hObject, 0, 3, 0.3, 15 )
    shape.addCurvePoint ( hObject, 0, 6, 1.8, 15 )
    shape.addCurvePoint ( hObject, 0, 10, 0.3, 15 )
    shape.addCurvePoint ( hObject, 0, 13, 1.8, 15 )
    shape.setCurveStartColor ( hObject, 0, 0, 1, 0 )
    shape.setCurveEndColor ( hObject, 0, 1, 1, 0 )
    -- The HUD's render-map component, and the pointer shown over its middle.
    hud.newTemplateInstance ( hUser, "Extras", "extras" )
    hud.setCursorVisible ( hUser, true )
    hud.setCursorPosition ( hUser, 15, 20 )
end

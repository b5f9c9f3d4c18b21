function Extras.report ( )
    local hObject = this.getObject ( )
    local hUser = application.getCurrentUser ( )
    local hScene = application.getCurrentUserScene ( )
    local x, y, z = shape.getCurvePoint ( hObject, 0, 1 )
    log.message ( "Showcase: the line keeper has ", shape.getCurveCount ( hObject ), " curve(s) of ",
                  shape.getCurvePointCount ( hObject, 0 ), " points, the second at ", x, " ", y, " ", z )
    local hScreen = hud.getComponent ( hUser, "extras.screen" )
    log.message ( "Showcase: the HUD component ", hud.getComponentTag ( hScreen ), " of kind ", hud.getComponentType ( hScreen ),
                  " shows the render map ", hud.getRenderMapName ( hScreen ) )
    local nX, nY = hud.getCursorPosition ( hUser )
    log.message ( "Showcase: the HUD pointer is at ", nX, " ", nY, ", over the component ", hud.getComponentTag ( hud.getComponentAtPoint ( hUser, nX, nY ) ) )
    local hLamp = scene.getTaggedObject ( hScene, "Lamp" )
    log.message ( "Showcase: the lamp is a projector: ", object.isKindOf ( hLamp, object.kTypeProjector ), ", its field of view ",
                  math.floor ( projector.getFieldOfView ( hLamp ) + 0.5 ), " degrees, its opacity ", projector.getOpacity ( hLamp ),
                  ", clip mask bits 0 and 1: ", projector.getClipMaskBit ( hLamp, 0 ), " ", projector.getClipMaskBit ( hLamp, 1 ) )
    local hGate = scene.getTaggedObject ( hScene, "Gate" )
    local sx, sy, sz = sensor.getBoxSizeAt ( hGate, 0 )
    log.message ( "Showcase: the gate has ", sensor.getCount ( hGate ), " sensor(s), a box (", sensor.getShapeTypeAt ( hGate, 0 ) == sensor.kShapeTypeBox,
                  ") of ", sx, " ", sy, " ", sz, ", category bit 1 ", sensor.getCategoryBitAt ( hGate, 0, 1 ), ", mask bit 0 ", sensor.getMaskBitAt ( hGate, 0, 0 ) )
    local hBlur = scene.getTaggedObject ( hScene, "Blur" )
    log.message ( "Showcase: the blurred camera has motion blur ", camera.getMotionBlurFactor ( hBlur ), ", distortion ",
                  camera.getDistortionFactor ( hBlur ), " of amplitude ", camera.getDistortionAmplitude ( hBlur ) )
    log.message ( "Showcase: the pillar's cube texture Sky is loaded: ", application.isResourceLoaded ( "Sky", 21 ) )
end

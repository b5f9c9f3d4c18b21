function Wanderer.onInit ( )
    local hObject = this.getObject ( )
    navigation.setNearestNode ( hObject, hObject )
    navigation.setSpeedLimit ( hObject, 2 )
    navigation.setHeightOffset ( hObject, 0.8 )
    navigation.setRandomTargetNode ( hObject )
end

function Wanderer.onEnterFrame ( )
    local hObject = this.getObject ( )
    if navigation.getTargetNode ( hObject ) == nil then
        navigation.setRandomTargetNode ( hObject )
    end
end

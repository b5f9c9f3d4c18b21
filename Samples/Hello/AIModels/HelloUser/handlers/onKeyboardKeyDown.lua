function HelloUser.onKeyboardKeyDown ( nKey )
    -- The arrow keys steer the arena's first walker: left and right choose its way, up and down its pace.
    local nSteer = 0
    if nKey == input.kKeyLeft then
        nSteer = -1
    elseif nKey == input.kKeyRight then
        nSteer = 1
    elseif nKey == input.kKeyUp then
        nSteer = 2
    elseif nKey == input.kKeyDown then
        nSteer = 0.5
    end
    if nSteer ~= 0 then
        local hWalker = object.getChildAt ( application.getCurrentUserSceneTaggedObject ( "Arena" ), 0 )
        log.message ( "HelloUser steers ", hWalker, " by key ", nKey, " at frame ", this.frames ( ) )
        object.sendEvent ( hWalker, "Mover", "onSteer", nSteer )
    end
end

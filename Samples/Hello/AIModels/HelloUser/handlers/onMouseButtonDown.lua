function HelloUser.onMouseButtonDown ( nButton, nX, nY, nRayStartX, nRayStartY, nRayStartZ, nRayDirX, nRayDirY, nRayDirZ )
    -- A click turns the arena's first walker around.
    local hWalker = object.getChildAt ( application.getCurrentUserSceneTaggedObject ( "Arena" ), 0 )
    log.message ( "HelloUser turns ", hWalker, " by a click at ", nX, ", ", nY, " at frame ", this.frames ( ) )
    object.sendEvent ( hWalker, "Mover", "onTurn" )
end

function HelloUser.onMouseButtonDown ( nButton, nX, nY, nRayStartX, nRayStartY, nRayStartZ, nRayDirX, nRayDirY, nRayDirZ )
    -- A click in the scene turns the arena's first walker around; one on the HUD is the HUD's.
    if hud.getUnderCursorComponent ( this.getUser ( ) ) then
        return
    end
    local hWalker = object.getChildAt ( application.getCurrentUserSceneTaggedObject ( "Arena" ), 0 )
    log.message ( "HelloUser turns ", hWalker, " by a click at ", nX, ", ", nY, " at frame ", this.frames ( ) )
    object.sendEvent ( hWalker, "Mover", "onTurn" )
end

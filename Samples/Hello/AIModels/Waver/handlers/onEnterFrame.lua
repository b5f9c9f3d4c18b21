function Waver.onEnterFrame ( )
    local hObject = this.getObject ( )
    this.frames ( this.frames ( ) + 1 )
    -- This frame shows the pose at the cursor the last frame set: at frame 16, key frame 15, the top
    -- of the bob.
    if this.frames ( ) % 60 == 16 then
        local x, y, z = object.getTranslation ( hObject, object.kParentSpace )
        log.message ( "Waver ", hObject, " at frame ", this.frames ( ), ": key frame ", animation.getPlaybackCursor ( hObject, 0 ), ", y = ", y )
    end
    animation.setPlaybackCursor ( hObject, 0, this.frames ( ) % animation.getPlaybackKeyFrameEnd ( hObject, 0 ) )
end

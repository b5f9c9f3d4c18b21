function Waver.onInit ( )
    local hObject = this.getObject ( )
    animation.setObjectChannel ( hObject, "Root" )
    animation.setCurrentClip ( hObject, 0, 0 )
    -- The cursor moves by frames, set below, not by time.
    animation.setPlaybackSpeed ( hObject, 0, 0 )
    log.message ( "Waver ", hObject, " plays ", animation.getClipName ( hObject, 0 ), " over key frames ",
                  animation.getClipKeyFrameRangeMin ( hObject, 0 ), " to ", animation.getClipKeyFrameRangeMax ( hObject, 0 ) )
end

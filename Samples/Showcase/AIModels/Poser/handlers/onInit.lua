function Poser.onInit ( )
    -- The cursor moves by frames, set below, not by time.
    animation.setPlaybackSpeed ( this.getObject ( ), 0, 0 )
end

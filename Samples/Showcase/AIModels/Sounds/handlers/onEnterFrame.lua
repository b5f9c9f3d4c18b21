function Sounds.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) ~= 60 then
        return
    end
    local hObject = this.getObject ( )
    local nChime = sound.getPlaybackProgress ( hObject, 0 )
    log.message ( "Showcase: the panel's VAG chime is playing: ", sound.isPlaying ( hObject, 0 ), ", at a progress within 0..1: ",
                  nChime >= 0 and nChime <= 1, "; the scene's music has begun: ", music.getPlaybackProgress ( application.getCurrentUserScene ( ) ) > 0,
                  "; the stone room reverb preset was taken: ", this.reverb ( ) )
end

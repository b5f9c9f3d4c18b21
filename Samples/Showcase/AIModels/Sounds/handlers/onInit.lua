function Sounds.onInit ( )
    local hScene = application.getCurrentUserScene ( )
    sound.play ( this.getObject ( ), 0, 0.5, true, 1 )
    music.play ( hScene, 0, 0.5 )
    -- The OpenAL backend takes no preset (false); the level is handed to the device every scene step.
    this.reverb ( scene.setSoundReverbPreset ( hScene, sound.kReverbPresetStoneRoom ) )
    scene.setSoundReverbLevel ( hScene, 0.5 )
end

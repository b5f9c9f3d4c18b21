function Orbiter.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    local nAngle = this.frames ( ) * 0.67
    object.setTranslation ( this.getObject ( ), 8 + 4 * math.cos ( nAngle ), 5, 8 + 4 * math.sin ( nAngle ), object.kGlobalSpace )
end

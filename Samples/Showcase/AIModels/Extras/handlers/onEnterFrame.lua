function Extras.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) == 1 then
        this.setUp ( )
    elseif this.frames ( ) == 60 then
        this.report ( )
    end
end

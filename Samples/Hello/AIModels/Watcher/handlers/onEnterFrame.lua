function Watcher.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) % 100 == 0 then
        local hGroup = object.getParent ( this.getObject ( ) )
        log.message ( "Watcher ", this.getObject ( ), " at frame ", this.frames ( ), ": turning the movers of ", hGroup )
        for i = 0, object.getChildCount ( hGroup ) - 1 do
            object.postEvent ( object.getChildAt ( hGroup, i ), 0, "Mover", "onTurn" )
        end
    end
end

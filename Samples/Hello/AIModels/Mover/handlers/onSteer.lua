function Mover.onSteer ( nSteer )
    -- -1 and 1 set the way; 2 and 0.5 scale the pace, kept within 0.0125 and 0.2.
    local nPace = this.pace ( )
    if nSteer == -1 or nSteer == 1 then
        nPace = nSteer * math.abs ( nPace )
    else
        local nSpeed = math.clamp ( math.abs ( nPace ) * nSteer, 0.0125, 0.2 )
        if nPace < 0 then
            nPace = -nSpeed
        else
            nPace = nSpeed
        end
    end
    this.pace ( nPace )
    log.message ( "Mover ", this.getObject ( ), " steered to pace ", nPace, " at frame ", this.frames ( ) )
end

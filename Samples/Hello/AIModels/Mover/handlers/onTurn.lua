function Mover.onTurn ( )
    this.pace ( -this.pace ( ) )
    log.message ( "Mover ", this.getObject ( ), " turns at frame ", this.frames ( ) )
end

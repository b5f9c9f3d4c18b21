function Mover.onHello ( hFrom, nFrame )
    log.message ( "Mover ", this.getObject ( ), " got a hello from ", hFrom, " sent at its frame ", nFrame )
end

function Mover.onSensorCollisionEnd ( nSensorID, hTargetObject, nTargetSensorID )
    log.message ( "Mover ", this.getObject ( ), " leaves ", hTargetObject, " at frame ", this.frames ( ) )
end

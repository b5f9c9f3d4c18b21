function Mover.onSensorCollisionBegin ( nSensorID, hTargetObject, nTargetSensorID )
    log.message ( "Mover ", this.getObject ( ), " meets ", hTargetObject, " at frame ", this.frames ( ) )
    object.sendEvent ( hTargetObject, "Mover", "onHello", this.getObject ( ), this.frames ( ) )
end

function HelloUser.Greeting_onEnter ( )
    log.message ( "Greeting after ", this.frames ( ), " frames" )
end

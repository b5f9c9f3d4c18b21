function HelloUser.onInit ( )
    log.message ( this.greeting ( ) )
end

function HelloUser.onInit ( )
    log.message ( this.greeting ( ) )
    log.message ( "Entering scene ", user.setScene ( this.getUser ( ), "Main" ) )
end

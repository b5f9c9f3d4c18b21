function HelloUser.onInit ( )
    log.message ( this.greeting ( ) )
    log.message ( "Entering scene ", user.setScene ( this.getUser ( ), "Main" ) )
    log.message ( "Showing the HUD ", hud.newTemplateInstance ( this.getUser ( ), "Hello", "hello" ) )
    log.message ( "The HUD's sounds ", hud.setSoundBank ( this.getUser ( ), "Hello" ) )
end

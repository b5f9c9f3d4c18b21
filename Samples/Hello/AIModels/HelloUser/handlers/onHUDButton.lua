function HelloUser.onHUDButton ( )
    -- The HUD's button was clicked: the label shows how often.
    this.clicks ( this.clicks ( ) + 1 )
    log.message ( "HelloUser hears the HUD's button, click ", this.clicks ( ), " at frame ", this.frames ( ) )
    hud.callAction ( this.getUser ( ), "hello.showClicks", "Clicks: " .. this.clicks ( ) )
end

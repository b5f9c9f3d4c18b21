function HelloUser.onHUDButton ( )
    -- The HUD's button was clicked: it clicks, and the label shows how often.
    hud.playSound ( this.getUser ( ), 0, 255, false )
    this.clicks ( this.clicks ( ) + 1 )
    log.message ( "HelloUser hears the HUD's button, click ", this.clicks ( ), " at frame ", this.frames ( ) )
    hud.callAction ( this.getUser ( ), "hello.showClicks", "Clicks: " .. this.clicks ( ) )
end

function ShowcaseUser.onInit ( )
    log.message ( "Showcase: entering scene ", user.setScene ( this.getUser ( ), "Main" ) )
    log.message ( "Showcase: showing the HUD ", hud.newTemplateInstance ( this.getUser ( ), "Showcase", "showcase" ) )
    local hEye = scene.getTaggedObject ( application.getCurrentUserScene ( ), "Eye" )
    camera.setRenderMap ( hEye, "Screen" )
    log.message ( "Showcase: the overhead camera draws into the render map Screen" )
end

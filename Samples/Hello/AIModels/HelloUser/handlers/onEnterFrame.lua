function HelloUser.onEnterFrame ( )
    this.frames ( this.frames ( ) + 1 )
end

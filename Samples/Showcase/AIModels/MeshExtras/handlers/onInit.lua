function MeshExtras.onInit ( )
    local hObject = this.getObject ( )
    local hMesh = shape.getMesh ( hObject )
    local u, v = nil, nil
    if mesh.lockSubsetVertexBuffer ( hMesh, 0, mesh.kLockModeRead ) then
        u, v = mesh.getSubsetVertexTexCoord ( hMesh, 0, 1, 1 )
        -- The file keeps coordinates to 16 bits: said to three decimals.
        u, v = math.floor ( u * 1000 + 0.5 ) / 1000, math.floor ( v * 1000 + 0.5 ) / 1000
        mesh.unlockSubsetVertexBuffer ( hMesh, 0 )
    end
    local r, g, b, a = nil, nil, nil, nil
    if shape.lockMeshSubsetVertexColorBuffer ( hObject, 0, shape.kLockModeRead ) then
        r, g, b, a = shape.getMeshSubsetVertexColor ( hObject, 0, 0 )
        shape.unlockMeshSubsetVertexColorBuffer ( hObject, 0 )
    end
    log.message ( "Showcase: the fan has ", mesh.getSubsetLODCount ( hMesh, 0 ), " index level(s), second coordinates ", u, " ", v,
                  " at its first rim vertex, and instance colour ", r, " ", g, " ", b, " ", a, " at its centre" )
end

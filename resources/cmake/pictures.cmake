# The application's pictures: our own drawn at build time at 1x and 2x, and a flag per language
# id prefix from Debian's famfamfam-flag-png.

add_executable(tralucent_draw_pictures ${CMAKE_CURRENT_SOURCE_DIR}/pictures/DrawPictures.cpp)
target_link_libraries(tralucent_draw_pictures PRIVATE Qt6::Gui)
set_target_properties(tralucent_draw_pictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY
    ${PROJECT_BINARY_DIR}/tools)

set(tralucent_drawn_pictures check save pinhead pushpin text generic tab-translate tab-camera
    tab-albums tab-archive swap clear info copy tralucent)
set(tralucent_picture_files)
foreach(name ${tralucent_drawn_pictures})
    list(APPEND tralucent_picture_files ${TRALUCENT_RESOURCES_OUTPUT}/${name}.png
        ${TRALUCENT_RESOURCES_OUTPUT}/${name}@2x.png)
endforeach()
add_custom_command(OUTPUT ${tralucent_picture_files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        $<TARGET_FILE:tralucent_draw_pictures> ${TRALUCENT_RESOURCES_OUTPUT}
    DEPENDS tralucent_draw_pictures
    COMMENT "Drawing the application's pictures")

# Language id prefix -> country flag. Prefixes without a country of their own (none today) show
# the "generic" picture.
set(TRALUCENT_FLAG_DIR /usr/share/flags/countries/16x11 CACHE PATH "famfamfam country flags")
set(tralucent_flags
    af=za sq=al ar=sa be=by bg=bg ca=catalonia zh=cn hr=hr cs=cz da=dk nl=nl en=gb et=ee fi=fi
    fr=fr gl=es de=de el=gr iw=il hi=in hu=hu is=is id=id it=it ja=jp ko=kr lv=lv lt=lt mk=mk
    ms=my mt=mt no=no fa=ir pl=pl pt=pt ro=ro ru=ru sr=rs sk=sk sl=si es=es sw=tz sv=se tl=ph
    th=th tr=tr uk=ua vi=vn)
set(tralucent_flag_files)
foreach(pair ${tralucent_flags})
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 prefix)
    list(GET parts 1 country)
    set(source ${TRALUCENT_FLAG_DIR}/${country}.png)
    if(NOT EXISTS ${source})
        message(WARNING "No flag ${source} for language ${prefix}; it shows the generic picture")
        continue()
    endif()
    add_custom_command(OUTPUT ${TRALUCENT_RESOURCES_OUTPUT}/${prefix}.png
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${TRALUCENT_RESOURCES_OUTPUT}/${prefix}.png
        DEPENDS ${source})
    list(APPEND tralucent_flag_files ${TRALUCENT_RESOURCES_OUTPUT}/${prefix}.png)
endforeach()

add_custom_target(tralucent_pictures ALL DEPENDS ${tralucent_picture_files} ${tralucent_flag_files})

# The desktop entry, and its icon at the sizes of the hicolor theme, drawn outside the resource
# folder so that the folder keeps only what the program reads.
set(tralucent_icon_theme ${PROJECT_BINARY_DIR}/icons/hicolor)
set(tralucent_icon_files)
foreach(size 16 22 24 32 48 64 128 256 512)
    list(APPEND tralucent_icon_files ${tralucent_icon_theme}/${size}x${size}/apps/tralucent.png)
endforeach()
add_custom_command(OUTPUT ${tralucent_icon_files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        $<TARGET_FILE:tralucent_draw_pictures> --icons ${tralucent_icon_theme}
    DEPENDS tralucent_draw_pictures
    COMMENT "Drawing the application icon at the icon theme's sizes")
add_custom_target(tralucent_icons ALL DEPENDS ${tralucent_icon_files})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tralucent.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${tralucent_icon_theme} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

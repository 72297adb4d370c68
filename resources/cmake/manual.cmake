# The manual page tralucent(1), written from the program's own --help and --version texts so that
# it says what the program does; compressed as Debian installs manual pages.
set(tralucent_manual_page ${PROJECT_BINARY_DIR}/manual/tralucent.1.gz)
add_custom_command(OUTPUT ${tralucent_manual_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/manual
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/manual/manual_page.py
        $<TARGET_FILE:tralucent> "translate typed or photographed text" ${tralucent_manual_page}
    DEPENDS tralucent ${CMAKE_CURRENT_SOURCE_DIR}/manual/manual_page.py
    COMMENT "Writing the manual page tralucent(1)")
add_custom_target(tralucent_manual_page ALL DEPENDS ${tralucent_manual_page})
install(FILES ${tralucent_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What software centres show of the application.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/app.tralucent.Tralucent.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

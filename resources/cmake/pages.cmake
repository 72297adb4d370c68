# The help page, self-contained (it is shown without a base address).
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/help.html ${TRALUCENT_RESOURCES_OUTPUT}/help.html
    COPYONLY)

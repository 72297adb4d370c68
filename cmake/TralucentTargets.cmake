# Helpers that give every library the same settings.

# A core library: may use Qt Core, Gui and Network but never Qt Widgets. The guard folder comes
# ahead of Qt's own includes, so including any QtWidgets header fails to compile.
function(tralucent_core_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/no-widgets)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    set_target_properties(${name} PROPERTIES TRALUCENT_CORE ON)
endfunction()

# A library that builds the user interface: the only kind besides the application that may link
# Qt Widgets.
function(tralucent_widget_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
endfunction()

# A GoogleTest executable registered with CTest; extra arguments are libraries to link.
# Tests run with their Documents and resources in places the test controls.
function(tralucent_test name source)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${ARGN})
    # One variable per property: a list value would be split into separate properties.
    # Cases are named by their name generators; the printed parameter bytes (addresses among
    # them) would change the test names from build to build.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        ENVIRONMENT_MODIFICATION "TRALUCENT_RESOURCES=set:${PROJECT_BINARY_DIR}/resources")
endfunction()

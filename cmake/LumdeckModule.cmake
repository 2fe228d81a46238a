# lumdeck_library(<name> SOURCES … [AUTOMOC] [PUBLIC …] [PRIVATE …])
# A module's library lumdeck_<name>, alias lumdeck::<name>, with the shared options
# and warnings. Its headers are included from the tree's top ("dmx/Controller.h"), so an
# include line says which module a file belongs to. AUTOMOC for modules that use Qt.
function(lumdeck_library name)
    cmake_parse_arguments(ARG "AUTOMOC" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(lumdeck_${name} ${ARG_SOURCES})
    add_library(lumdeck::${name} ALIAS lumdeck_${name})
    target_include_directories(lumdeck_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(lumdeck_${name}
        PUBLIC lumdeck::options ${ARG_PUBLIC}
        PRIVATE lumdeck::warnings ${ARG_PRIVATE})
    set_target_properties(lumdeck_${name} PROPERTIES AUTOMOC ${ARG_AUTOMOC})
endfunction()

# lumdeck_tests(<name> SOURCES … [AUTOMOC] [LIBRARIES …])
# The module's one test executable lumdeck_<name>_tests, registered with CTest. Its
# sources and support live in the module's test/ folder.
function(lumdeck_tests name)
    cmake_parse_arguments(ARG "AUTOMOC" "" "SOURCES;LIBRARIES" ${ARGN})
    list(TRANSFORM ARG_SOURCES PREPEND test/)
    add_executable(lumdeck_${name}_tests ${ARG_SOURCES})
    target_link_libraries(lumdeck_${name}_tests PRIVATE lumdeck::${name} lumdeck::warnings ${ARG_LIBRARIES})
    set_target_properties(lumdeck_${name}_tests PROPERTIES AUTOMOC ${ARG_AUTOMOC})
    # The label lets a run pick one module's tests: ctest -L dmx.
    gtest_discover_tests(lumdeck_${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
endfunction()

# lumdeck_desk_image_tests(<name> <source>…)
# Test sources of the module that load exactly the desk images the build makes; they are
# left out when the build makes none.
function(lumdeck_desk_image_tests name)
    if(NOT LUMDECK_DESK_GRAPHICS)
        return()
    endif()
    list(TRANSFORM ARGN PREPEND test/)
    target_sources(lumdeck_${name}_tests PRIVATE ${ARGN})
    target_compile_definitions(lumdeck_${name}_tests PRIVATE LUMDECK_DESK_IMAGES="${LUMDECK_DESK_PROJECT}")
    add_dependencies(lumdeck_${name}_tests lumdeck_artwork)
endfunction()

# lumdeck_test_tool(<variable> <program> <package>)
# Finds a program that some tests need. Without it those tests are left out, with one
# message at configure time; LUMDECK_REQUIRE_TEST_TOOLS makes a missing one an error,
# so the full test run cannot pass by silently skipping them.
function(lumdeck_test_tool variable program package)
    find_program(${variable} ${program})
    if(NOT ${variable})
        if(LUMDECK_REQUIRE_TEST_TOOLS)
            message(FATAL_ERROR "${program} (package ${package}) is needed for the tests")
        endif()
        message(STATUS "${program} not found (package ${package}): the tests that need it are left out")
    endif()
endfunction()

# lumdeck_screenshots_on_x11(<test> <executable> <gtest filter> [SCREEN <w>x<h>x<depth>])
# The executable's screenshot tests once more on a real X server, at one and two pixels
# per point, for a person to look at: the pictures land in screenshots-x11@1x and @2x of
# the module's build folder. One server for both runs; SCREEN sizes it.
function(lumdeck_screenshots_on_x11 test executable filter)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "SCREEN" "")
    set(server "")
    if(arg_SCREEN)
        set(server -s "-screen 0 ${arg_SCREEN}")
    endif()
    add_test(NAME ${test}
        COMMAND ${XVFB_RUN} -a ${server} sh -c [=[
            for scale in 1 2; do
                QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale LUMDECK_SCREENSHOT_DIR="$0/screenshots-x11@${scale}x" \
                    "$1" --gtest_filter="$2" || exit 1
            done]=]
            ${CMAKE_CURRENT_BINARY_DIR} $<TARGET_FILE:${executable}> ${filter})
    # xvfb-run -a picks its display by looking for a free one, which two runs starting at
    # once can both pick.
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK xvfb)
endfunction()

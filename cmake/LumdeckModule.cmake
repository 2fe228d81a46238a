# lumdeck_library(<name> SOURCES … [PUBLIC …] [PRIVATE …])
# A module's library lumdeck_<name>, alias lumdeck::<name>, with the shared options
# and warnings; its headers are found by their plain names.
function(lumdeck_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(lumdeck_${name} ${ARG_SOURCES})
    add_library(lumdeck::${name} ALIAS lumdeck_${name})
    target_include_directories(lumdeck_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(lumdeck_${name}
        PUBLIC lumdeck::options ${ARG_PUBLIC}
        PRIVATE lumdeck::warnings ${ARG_PRIVATE})
endfunction()

# lumdeck_tests(<name> SOURCES … [LIBRARIES …])
# The module's one test executable lumdeck_<name>_tests, registered with CTest.
function(lumdeck_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(lumdeck_${name}_tests ${ARG_SOURCES})
    target_link_libraries(lumdeck_${name}_tests PRIVATE lumdeck::${name} lumdeck::warnings ${ARG_LIBRARIES})
    gtest_discover_tests(lumdeck_${name}_tests DISCOVERY_TIMEOUT 60)
endfunction()

# lumdeck_desk_image_tests(<name> <source>…)
# Test sources of the module that load exactly the desk images the build makes; they are
# left out when the build makes none.
function(lumdeck_desk_image_tests name)
    if(NOT LUMDECK_DESK_GRAPHICS)
        return()
    endif()
    target_sources(lumdeck_${name}_tests PRIVATE ${ARGN})
    target_compile_definitions(lumdeck_${name}_tests PRIVATE LUMDECK_DESK_IMAGES="${LUMDECK_DESK_PROJECT}")
    add_dependencies(lumdeck_${name}_tests lumdeck_artwork)
endfunction()

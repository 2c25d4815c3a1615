# corvela_embed(<target> <name> FOLDERS <dir>|<prefix> ...)
# Adds to <target> a C source, generated at build time by
# glib-compile-resources, that embeds the folders' files under the prefixes
# and registers them when the program starts.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
find_package(PkgConfig REQUIRED)
# The generated source registers its resources through GIO.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

function(corvela_embed target name)
  cmake_parse_arguments(PARSE_ARGV 2 EMBED "" "" "FOLDERS")
  set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${name}.gresource.xml")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.c")
  set(settings "${CMAKE_CURRENT_BINARY_DIR}/${name}.folders.cmake")
  file(CONFIGURE OUTPUT "${settings}" CONTENT "set(FOLDERS [==[@EMBED_FOLDERS@]==])\n" @ONLY)
  add_custom_target(${name}_manifest
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${manifest}" "-DSETTINGS=${settings}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_gresource.cmake"
    BYPRODUCTS "${manifest}"
    COMMENT "Listing files to embed (${name})"
    VERBATIM)
  add_custom_command(OUTPUT "${source}"
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source "--target=${source}" --c-name=${name} "${manifest}"
    DEPENDS "${manifest}" ${name}_manifest
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}")
  target_link_libraries(${target} PRIVATE PkgConfig::GIO)
  add_dependencies(${target} ${name}_manifest)
endfunction()

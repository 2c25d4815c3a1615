# Writes the server's command and open-API route rows from testdata/commands.json, the
# file the pages' registry is checked against: a command is added there, once, for the
# server. Run when CMake configures, and again whenever the file changes.

function(corvela_snake_case out camel)
  string(REGEX REPLACE "([A-Z])" "_\\1" snake "${camel}")
  string(TOLOWER "${snake}" snake)
  set(${out} "${snake}" PARENT_SCOPE)
endfunction()

function(corvela_command_rows vector output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vector}")
  file(READ "${vector}" text)
  string(JSON commands GET "${text}" commands)
  string(JSON count LENGTH "${commands}")
  set(field_lists "")
  set(body_lists "")
  set(command_rows "")
  set(route_rows "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON type MEMBER "${commands}" ${i})
    if(NOT type MATCHES "^[A-Za-z]+$")
      message(FATAL_ERROR "${vector}: command type \"${type}\" is not a plain name")
    endif()
    string(JSON fields GET "${commands}" ${type} fields)
    string(JSON field_count LENGTH "${fields}")
    set(field_span "{}")
    if(field_count GREATER 0)
      set(entries "")
      math(EXPR field_last "${field_count} - 1")
      foreach(f RANGE ${field_last})
        string(JSON name MEMBER "${fields}" ${f})
        string(JSON field_type GET "${fields}" ${name} type)
        string(JSON optional ERROR_VARIABLE no_optional GET "${fields}" ${name} optional)
        corvela_snake_case(field_type "${field_type}")
        set(flag "")
        if(optional STREQUAL "ON")
          set(flag ", true")
        endif()
        list(APPEND entries "{\"${name}\", field_type::${field_type}${flag}}")
      endforeach()
      list(JOIN entries ", " entries)
      string(APPEND field_lists "inline constexpr command_field of_${type}[] = {${entries}};\n")
      set(field_span "fields::of_${type}")
    endif()
    string(JSON effect GET "${commands}" ${type} serverEffect)
    corvela_snake_case(effect "${effect}")
    string(APPEND command_rows "    {\"${type}\", ${field_span}, server_effect::${effect}},\n")

    string(JSON routes GET "${commands}" ${type} routes)
    string(JSON route_count LENGTH "${routes}")
    if(route_count GREATER 0)
      math(EXPR route_last "${route_count} - 1")
      foreach(r RANGE ${route_last})
        string(JSON path GET "${routes}" ${r} path)
        string(JSON hosted GET "${routes}" ${r} hosted)
        string(JSON action ERROR_VARIABLE no_action GET "${routes}" ${r} fixed action)
        if(no_action)
          set(action "")
        endif()
        string(JSON body ERROR_VARIABLE no_body GET "${routes}" ${r} body)
        set(body_span "{}")
        if(NOT no_body)
          string(JSON body_count LENGTH "${body}")
          set(names "")
          math(EXPR body_last "${body_count} - 1")
          foreach(b RANGE ${body_last})
            string(JSON name GET "${body}" ${b})
            list(APPEND names "\"${name}\"")
          endforeach()
          list(JOIN names ", " names)
          string(APPEND body_lists "inline constexpr std::string_view of_${type}_${r}[] = {${names}};\n")
          set(body_span "body_fields::of_${type}_${r}")
        endif()
        set(served "false")
        if(hosted STREQUAL "ON")
          set(served "true")
        endif()
        string(APPEND route_rows "    {\"${path}\", \"${type}\", \"${action}\", ${body_span}, ${served}},\n")
      endforeach()
    endif()
  endforeach()

  file(CONFIGURE OUTPUT "${output}/command_rows.inc" @ONLY CONTENT
"// Made from testdata/commands.json by server/cmake/command_rows.cmake: edit that file.
namespace fields {
@field_lists@}  // namespace fields
inline constexpr command_kind commands[] = {
@command_rows@};
")
  file(CONFIGURE OUTPUT "${output}/open_route_rows.inc" @ONLY CONTENT
"// Made from testdata/commands.json by server/cmake/command_rows.cmake: edit that file.
namespace body_fields {
@body_lists@}  // namespace body_fields
inline constexpr open_route open_routes[] = {
@route_rows@};
")
endfunction()

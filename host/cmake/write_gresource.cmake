# Writes a GResource manifest for every file under each listed folder.
# Run at every build (cmake -P): the manifest carries a digest of the files'
# names and contents and is rewritten only when that changes, so the resource
# is recompiled exactly when the front end changed.
#
#   -DOUTPUT=<manifest.xml>
#   -DSETTINGS=<file that sets FOLDERS to a list of <dir>|<prefix>>
cmake_minimum_required(VERSION 3.25)
include("${SETTINGS}")

set(body "")
set(digest_input "")
foreach(entry IN LISTS FOLDERS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 folder)
  list(GET parts 1 prefix)
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "Missing folder to embed: ${folder}")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
  list(SORT files)
  string(APPEND body "  <gresource prefix=\"${prefix}\">\n")
  foreach(name IN LISTS files)
    file(SHA256 "${folder}/${name}" hash)
    string(APPEND digest_input "${prefix}/${name} ${hash}\n")
    set(path "${folder}/${name}")
    foreach(var name path)
      string(REPLACE "&" "&amp;" ${var} "${${var}}")
      string(REPLACE "<" "&lt;" ${var} "${${var}}")
      string(REPLACE "\"" "&quot;" ${var} "${${var}}")
    endforeach()
    string(APPEND body "    <file alias=\"${name}\">${path}</file>\n")
  endforeach()
  string(APPEND body "  </gresource>\n")
endforeach()
string(SHA256 digest "${digest_input}")

set(text "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- contents ${digest} -->\n<gresources>\n${body}</gresources>\n")
set(current "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" current)
endif()
if(NOT current STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()

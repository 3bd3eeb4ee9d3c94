# Writes a C++ source that holds files as byte arrays, so that the program
# carries them without reading anything at run time. Run in script mode:
#
#   cmake -DOUTPUT=out.cc -DHEADER=output/web_assets.h
#         -DFILES="function_name=path;other_name=path" -P embed_files.cmake
#
# Each name becomes `std::string_view name()` in namespace zandrel, returning
# the file's bytes exactly (the array carries one terminating zero that the
# view leaves out).
if(NOT DEFINED OUTPUT OR NOT DEFINED HEADER OR NOT DEFINED FILES)
  message(FATAL_ERROR "embed_files.cmake needs OUTPUT, HEADER and FILES")
endif()

set(text "// Generated from the files named below by cmake/embed_files.cmake; do not edit.\n")
string(APPEND text "#include \"${HEADER}\"\n\nnamespace zandrel {\nnamespace {\n\n")
set(functions "")
foreach(entry IN LISTS FILES)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # Break the array into lines of 16 bytes so compilers and editors cope.
  string(REGEX REPLACE "(('[^']+',){16})" "\\1\n    " bytes "${bytes}")
  get_filename_component(file_name "${path}" NAME)
  string(TOUPPER "${name}_BYTES" array)
  string(APPEND text "// ${file_name}, ${size} bytes.\nconstexpr char ${array}[] = {\n    ${bytes}'\\0'};\n\n")
  string(APPEND functions "std::string_view ${name}() { return {${array}, ${size}}; }\n")
endforeach()
string(APPEND text "}  // namespace\n\n${functions}\n}  // namespace zandrel\n")

# Rewrite only on change, so that dependants do not rebuild for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")

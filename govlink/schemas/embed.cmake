# cmake -DOUT=<file.cpp> -DDIR=<folder> -DFILES=<a|b|...> -P embed.cmake
# Writes a C++ source with each file's bytes as an array, for the schema
# catalogue in common/fa3schema.cpp.
set(body "// Generated from the shipped schema files; do not edit.\n#include <cstddef>\n\nnamespace fa3schema::embedded {\n")
set(index 0)
string(REPLACE "|" ";" FILES "${FILES}")
foreach(f IN LISTS FILES)
  file(READ "${DIR}/${f}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "extern const unsigned char file${index}[] = {${hex}};\n")
  string(APPEND body "extern const std::size_t file${index}_size = ${size};\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "} // namespace fa3schema::embedded\n")
file(WRITE "${OUT}.tmp" "${body}")
file(RENAME "${OUT}.tmp" "${OUT}")

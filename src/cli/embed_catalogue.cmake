# SPDX-License-Identifier: MIT
# Writes the compiled catalogue IN as a C++ source OUT that holds its bytes under the name
# NAME: cmake -DIN=… -DOUT=… -DNAME=… -P embed_catalogue.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.new"
  "// Made from ${IN} by embed_catalogue.cmake.\n#include <cstddef>\n"
  "extern const unsigned char ${NAME}[];\nextern const std::size_t ${NAME}Size;\n"
  "const unsigned char ${NAME}[] = {\n${bytes}\n0};\n"
  "const std::size_t ${NAME}Size = ${size};\n")
file(RENAME "${OUT}.new" "${OUT}")

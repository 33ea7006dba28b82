# Writes the bytes of INPUT as a C++ array (sfx_stub, sfx_stub_size) into OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from the self-extractor's program file; do not edit.\n"
  "#include <cstddef>\n"
  "extern const unsigned char sfx_stub[];\n"
  "extern const size_t sfx_stub_size;\n"
  "const unsigned char sfx_stub[] = {\n${bytes}\n};\n"
  "const size_t sfx_stub_size = ${size};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})

# cmake -DINPUT=file -DOUTPUT=file.cpp -P embed_file.cmake: the bytes of INPUT as the array
# platform::web::kBakedFont (see platform/web/baked_font.h).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from the baked font by CMake; do not edit.\n#include \"platform/web/baked_font.h\"\n#include <cstddef>\n\n"
     "namespace platform::web {\nnamespace {\nconst unsigned char kBytes[] = {${bytes}0};\n}  // namespace\n"
     "const unsigned char* const kBakedFont = kBytes;\nconst std::size_t kBakedFontSize = ${size};\n}  // namespace platform::web\n")

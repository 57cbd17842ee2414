# cmake -DINPUT=file -DOUTPUT=file.cpp -P embed_file.cmake: the bytes of INPUT as the array
# platform::web::kBakedFont (see platform/web/baked_font.h).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/byte_array.cmake)
heptad_byte_array(${INPUT} bytes size)
file(WRITE ${OUTPUT} "// Generated from the baked font by CMake; do not edit.\n#include \"platform/web/baked_font.h\"\n#include <cstddef>\n\n"
     "namespace platform::web {\nnamespace {\nconst unsigned char kBytes[] = {${bytes}};\n}  // namespace\n"
     "const unsigned char* const kBakedFont = kBytes;\nconst std::size_t kBakedFontSize = ${size};\n}  // namespace platform::web\n")

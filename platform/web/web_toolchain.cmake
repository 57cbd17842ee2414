# Compiler and linker settings shared by every target of the browser build (Emscripten), set
# before the first target is made.
#
# No threads: a page with wasm threads must be cross-origin isolated, which Android's WebView
# never is and many static hosts cannot arrange. The service layer runs its background work on
# the page's event loop instead (services/background_work.h). Exceptions: a few services catch
# what the standard library throws (bad numbers in a downloaded configuration), so catching
# stays on.
add_compile_options(-fexceptions)
# What the browser toolchain's libraries lack (platform/web/compat): std::bit_cast and the
# floating-point to_chars/from_chars for every source, and an <AL/alext.h> for the sound output.
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/platform/web/compat/std_compat.h")
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/platform/web/compat)
# Its libc++ only has <experimental/coroutine> (engine/coroutine_compat.h), which clang 14
# warns about on every coroutine.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
# The release build is optimised as one program at link time: about 30 KB less to download
# (gzipped) than optimising each file alone.
add_compile_options($<$<CONFIG:MinSizeRel>:-flto>)
# Every function is compiled for the least size (-Oz rather than CMake's -Os), which the
# link-time optimiser keeps: about 0.6 KB less gzipped.
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG")
add_link_options($<$<CONFIG:MinSizeRel>:-flto>)

# nlohmann/json, cereal and stb are header-only and come from the host's /usr/include. Adding
# /usr/include itself would put the host's libc headers in front of Emscripten's, so only
# these folders are linked into a private include folder.
set(heptad_host_include ${CMAKE_BINARY_DIR}/host_include)
file(MAKE_DIRECTORY ${heptad_host_include})
foreach(dep nlohmann cereal stb)
  if(NOT EXISTS /usr/include/${dep})
    message(FATAL_ERROR "web build: /usr/include/${dep} is missing (scripts/install-web-deps.sh installs it)")
  endif()
  file(CREATE_LINK /usr/include/${dep} ${heptad_host_include}/${dep} SYMBOLIC)
endforeach()
# <stb/stb_image.h> and <stb_image.h> are both spelled in the code.
include_directories(SYSTEM ${heptad_host_include} ${heptad_host_include}/stb)
add_library(nlohmann_json_host INTERFACE)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_host)

# Emscripten's compiler is clang: GCC's spelling of the local shadowing warning is unknown to it.
get_target_property(heptad_warning_flags heptad_warnings INTERFACE_COMPILE_OPTIONS)
list(TRANSFORM heptad_warning_flags REPLACE "^-Wshadow=local$" "-Wshadow-uncaptured-local")
set_target_properties(heptad_warnings PROPERTIES INTERFACE_COMPILE_OPTIONS "${heptad_warning_flags}")
# Diagnostics only clang gives on code g++ (the desktop's compiler, warnings as errors) accepts
# stay visible without stopping the browser build.
add_compile_options(-Wno-error=unused-const-variable -Wno-error=unused-lambda-capture -Wno-error=unused-private-field)

# pugixml, the XML parser of the VAST ad reader: Debian ships its library for this machine
# only, so the browser build compiles Debian's source package of the same version
# (scripts/fetch-pugixml-source.sh, run by scripts/build-web.sh). The reader needs no XPath,
# which leaves out most of the library's size.
set(HEPTAD_WEB_PUGIXML "" CACHE PATH "Folder with pugixml's src/ (scripts/fetch-pugixml-source.sh writes it)")
if(NOT HEPTAD_WEB_PUGIXML OR NOT EXISTS "${HEPTAD_WEB_PUGIXML}/src/pugixml.cpp")
  message(FATAL_ERROR "web build: set HEPTAD_WEB_PUGIXML to the folder scripts/fetch-pugixml-source.sh fills (scripts/build-web.sh does)")
endif()
# The same version as the desktop's header, so both builds read documents alike.
file(STRINGS "${HEPTAD_WEB_PUGIXML}/src/pugixml.hpp" heptad_pugixml_web_version REGEX "define PUGIXML_VERSION ")
if(EXISTS /usr/include/pugixml.hpp)
  file(STRINGS /usr/include/pugixml.hpp heptad_pugixml_host_version REGEX "define PUGIXML_VERSION ")
  if(NOT heptad_pugixml_web_version STREQUAL heptad_pugixml_host_version)
    message(FATAL_ERROR "web build: pugixml in ${HEPTAD_WEB_PUGIXML} (${heptad_pugixml_web_version}) is not the desktop's (${heptad_pugixml_host_version})")
  endif()
endif()
add_library(heptad_pugixml STATIC ${HEPTAD_WEB_PUGIXML}/src/pugixml.cpp)
target_include_directories(heptad_pugixml SYSTEM PUBLIC ${HEPTAD_WEB_PUGIXML}/src)
target_compile_definitions(heptad_pugixml PUBLIC PUGIXML_NO_XPATH)
add_library(pugixml::pugixml ALIAS heptad_pugixml)

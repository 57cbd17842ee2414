# The browser build's own targets (the browser services are the library heptad_web_platform,
# since the app owns the name heptad_web): the renderer (the desktop's, on WebGL 1), the sound output
# (Emscripten's OpenAL on Web Audio), the browser services and the app heptad_web, which
# writes heptad.js and heptad.wasm (no threads, so no worker script).
heptad_folder_library(heptad_gl DIRS platform/gl DEPS heptad_engine)
heptad_folder_library(heptad_audio DIRS platform/audio DEPS heptad_engine)
# The browser services, with the VAST ad reader for the ad network's media choice and tests.
heptad_folder_library(heptad_web_platform DIRS platform/web platform/web/shared DEPS heptad_gl heptad_ports heptad_vast heptad_engine)

# The text font, baked at build time by the native tool heptad_font_bake (scripts/build-web.sh
# builds and runs it) and compiled into the wasm, so the first load fetches no font file.
set(HEPTAD_WEB_FONT "" CACHE FILEPATH "Baked font file written by heptad_font_bake")
if(NOT HEPTAD_WEB_FONT OR NOT EXISTS "${HEPTAD_WEB_FONT}")
  message(FATAL_ERROR "web build: set HEPTAD_WEB_FONT to the file heptad_font_bake writes (scripts/build-web.sh does)")
endif()
set(heptad_font_source ${CMAKE_BINARY_DIR}/generated/baked_font_data.cpp)
add_custom_command(
  OUTPUT ${heptad_font_source}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${HEPTAD_WEB_FONT} -DOUTPUT=${heptad_font_source}
          -P ${CMAKE_SOURCE_DIR}/platform/web/embed_file.cmake
  DEPENDS ${HEPTAD_WEB_FONT} ${CMAKE_SOURCE_DIR}/platform/web/embed_file.cmake ${CMAKE_SOURCE_DIR}/cmake/byte_array.cmake
  COMMENT "Embedding the baked font")

add_executable(heptad_web ${CMAKE_SOURCE_DIR}/app/heptad_web.cpp ${CMAKE_SOURCE_DIR}/app/game_start.cpp
  ${CMAKE_SOURCE_DIR}/app/command_line.cpp ${heptad_font_source})
set_target_properties(heptad_web PROPERTIES OUTPUT_NAME heptad SUFFIX ".js")
target_link_libraries(heptad_web PRIVATE heptad_web_platform heptad_audio heptad_gl heptad_game heptad_engine heptad_warnings)
target_compile_definitions(heptad_web PRIVATE HEPTAD_VERSION="${PROJECT_VERSION}")
target_link_options(heptad_web PRIVATE
  -sENVIRONMENT=web
  -sFETCH=1
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
  # The heap's peak in play is about 35 MB with the music on (the track being made is most of
  # it; 21 MB with it off): it starts at 48 MB and, should it ever need more, grows 8 MB at a
  # time rather than doubling.
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=50331648 -sMEMORY_GROWTH_LINEAR_STEP=8388608 -sMAXIMUM_MEMORY=536870912
  # The VAST reader and the video-type predicate are named here so the link keeps them for the
  # browser tests.
  -sEXPORTED_FUNCTIONS=_main,_heptad_probe,_heptad_frame,_heptad_keep_run,_malloc,_free,_heptad_vast_read,_heptad_can_play_video_type
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  -lopenal -lhtml5
  # Smallest code for the release build (there is no closure compiler in Debian's Emscripten;
  # -Oz also runs Binaryen's wasm-opt over the linked program). emmalloc is the small
  # allocator: a few KB less than the default one.
  $<$<CONFIG:MinSizeRel>:-Oz> $<$<CONFIG:MinSizeRel>:-sMALLOC=emmalloc>
  # Runtime pieces the game does not use, about 1.5 KB less of heptad.js gzipped: the
  # JavaScript fallback for TextDecoder (every browser that runs WebGL and wasm has it), eval
  # and new Function, errno bookkeeping for the JavaScript system calls, the deferred
  # fullscreen and pointer-lock requests, and the GL layer's own error tracking and temporary
  # buffer pool. Downloads use the browser's fetch directly (browser_services.cpp streams and
  # counts the body), so Emscripten's fetch library is not linked at all.
  -sTEXTDECODER=2 -sDYNAMIC_EXECUTION=0 -sSUPPORT_ERRNO=0
  -sHTML5_SUPPORT_DEFERRING_USER_SENSITIVE_REQUESTS=0 -sGL_TRACK_ERRORS=0 -sGL_POOL_TEMP_BUFFERS=0)

# One more round of Binaryen's size passes over the linked program, repeated until they find
# nothing more (emcc's own -Oz runs them once): about 3.5 KB less gzipped. Imports and exports
# keep their names, so heptad.js still fits the program.
find_program(HEPTAD_WASM_OPT wasm-opt)
if(HEPTAD_WASM_OPT AND CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  add_custom_command(TARGET heptad_web POST_BUILD
    COMMAND ${HEPTAD_WASM_OPT} -Oz --converge $<TARGET_FILE_DIR:heptad_web>/heptad.wasm -o $<TARGET_FILE_DIR:heptad_web>/heptad.wasm
    COMMENT "Shrinking heptad.wasm (wasm-opt -Oz --converge)"
    VERBATIM)
endif()

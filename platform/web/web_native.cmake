# The native side of the web build: the pure pieces of platform/web/shared (also compiled into
# the browser build) for the tests, and the font baker that scripts/build-web.sh runs on the
# build machine before the browser build.
file(GLOB heptad_web_shared_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/shared/*.cpp)
add_library(heptad_web_shared STATIC ${heptad_web_shared_srcs})
target_include_directories(heptad_web_shared PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(heptad_web_shared PUBLIC heptad_engine PRIVATE heptad_warnings)

add_executable(heptad_font_bake ${CMAKE_SOURCE_DIR}/platform/web/tools/font_bake.cpp)
target_link_libraries(heptad_font_bake PRIVATE heptad_web_shared heptad_gl heptad_engine heptad_warnings)

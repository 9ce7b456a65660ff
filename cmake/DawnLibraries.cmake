# The third-party libraries, found once for every module under the same target
# names on both systems: Debian's packages on Linux; on Windows the prefix that
# scripts/build-windows-deps builds from Debian's source packages, and Debian's
# header-only libraries.
if(WIN32)
  include(DawnWindowsLibraries)
  return()
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(spdlog REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil)
find_package(SDL2 REQUIRED)

# Dear ImGui's SDL2 and SDL_Renderer backends ship as sources with the package;
# the platform layer compiles them.
set(DAWN_IMGUI_BACKENDS_INCLUDE /usr/include/imgui/backends)
set(DAWN_IMGUI_BACKEND_SOURCES
    /usr/share/doc/libimgui-dev/examples/backends/imgui_impl_sdl.cpp
    /usr/share/doc/libimgui-dev/examples/backends/imgui_impl_sdlrenderer.cpp)
set_source_files_properties(${DAWN_IMGUI_BACKEND_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")

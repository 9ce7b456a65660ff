# The Windows build's third-party libraries, under the target names the Linux
# build finds them by. SDL2, Dear ImGui, hidapi, FFmpeg and zlib come from the
# prefix scripts/build-windows-deps builds; spdlog, fmt, toml++, nlohmann/json
# and stb are Debian's header-only libraries, seen through a folder of their
# own: putting /usr/include on the cross compiler's path would mix the host's C
# library headers into the Windows build.
set(DAWN_WINDOWS_DEPS ${PROJECT_SOURCE_DIR}/build/windows-deps/prefix
    CACHE PATH "Prefix of the Windows builds of SDL2, Dear ImGui, hidapi, FFmpeg and zlib")
foreach(package libsdl2 imgui hidapi ffmpeg zlib)
  if(NOT EXISTS ${DAWN_WINDOWS_DEPS}/built/${package})
    message(FATAL_ERROR "${DAWN_WINDOWS_DEPS} lacks ${package}: run scripts/build-windows-deps")
  endif()
endforeach()

set(DAWN_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${DAWN_HOST_HEADERS})
foreach(header_dir spdlog fmt toml++ stb nlohmann)
  if(NOT EXISTS ${DAWN_HOST_HEADERS}/${header_dir})
    file(CREATE_LINK /usr/include/${header_dir} ${DAWN_HOST_HEADERS}/${header_dir} SYMBOLIC)
  endif()
endforeach()
add_library(dawn_host_headers INTERFACE)
target_include_directories(dawn_host_headers SYSTEM INTERFACE ${DAWN_HOST_HEADERS})
# spdlog opens its files by wide names, as the paths hold them: a narrow name
# would be read in the ANSI code page.
target_compile_definitions(dawn_host_headers INTERFACE SPDLOG_HEADER_ONLY FMT_HEADER_ONLY
                                                       TOML_HEADER_ONLY=1 SPDLOG_WCHAR_FILENAMES)

# dawn_windows_library(name [LIBRARIES ...] [INCLUDES ...] [DEFINES ...])
function(dawn_windows_library name)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;INCLUDES;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED)
  target_link_libraries(${name} INTERFACE ${ARG_LIBRARIES})
  target_include_directories(${name} SYSTEM INTERFACE ${ARG_INCLUDES})
  target_compile_definitions(${name} INTERFACE ${ARG_DEFINES})
endfunction()

find_package(Threads REQUIRED)
dawn_windows_library(spdlog::spdlog LIBRARIES dawn_host_headers)
dawn_windows_library(tomlplusplus::tomlplusplus LIBRARIES dawn_host_headers)
dawn_windows_library(nlohmann_json::nlohmann_json LIBRARIES dawn_host_headers)

# stb's codecs, compiled once as the Linux package's library is.
add_library(dawn_stb STATIC ${PROJECT_SOURCE_DIR}/cmake/windows/stb_library.c)
target_include_directories(dawn_stb SYSTEM PUBLIC ${DAWN_HOST_HEADERS}/stb)
target_compile_options(dawn_stb PRIVATE -w)
dawn_windows_library(PkgConfig::STB LIBRARIES dawn_stb)

set(deps ${DAWN_WINDOWS_DEPS})
set(SDL2_DIR ${deps}/lib/cmake/SDL2)
find_package(SDL2 REQUIRED CONFIG NO_DEFAULT_PATH)
# The program has entry points of its own.
set_property(TARGET SDL2::SDL2-static APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SDL_MAIN_HANDLED)
if(NOT TARGET SDL2::SDL2)
  dawn_windows_library(SDL2::SDL2 LIBRARIES SDL2::SDL2-static)
endif()
dawn_windows_library(PkgConfig::SDL2 LIBRARIES SDL2::SDL2)

# Dear ImGui's library holds its SDL2 and SDL_Renderer backends.
dawn_windows_library(PkgConfig::IMGUI LIBRARIES ${deps}/lib/libimgui.a SDL2::SDL2
                     INCLUDES ${deps}/include/imgui)
set(DAWN_IMGUI_BACKENDS_INCLUDE ${deps}/include/imgui/backends)
set(DAWN_IMGUI_BACKEND_SOURCES)

set(hidapi_DIR ${deps}/lib/cmake/hidapi)
find_package(hidapi REQUIRED CONFIG NO_DEFAULT_PATH)
dawn_windows_library(PkgConfig::HIDAPI LIBRARIES hidapi::winapi INCLUDES ${deps}/include)

dawn_windows_library(PkgConfig::FFMPEG LIBRARIES ${deps}/lib/libavcodec.a ${deps}/lib/libavutil.a
                                              ole32 user32 bcrypt atomic
                     INCLUDES ${deps}/include)
dawn_windows_library(ZLIB::ZLIB LIBRARIES ${deps}/lib/libz.a INCLUDES ${deps}/include)

# The Windows build: the program, the check tool and the suites that make sense
# there, cross-compiled by mingw-w64 and tested under wine.

# GoogleTest from Debian's source package, built by the cross compiler.
if(DAWN_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Tests run under wine64 in a prefix of their own inside the build folder,
# without a display and without wine's diagnostics on standard error.
find_program(DAWN_WINE64 wine64 HINTS /usr/lib/wine)
find_program(DAWN_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine)
if(DAWN_WINE64 AND DAWN_WINESERVER)
  set(DAWN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(DAWN_WINE_ENV env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=${DAWN_WINEPREFIX} WINEDEBUG=-all
                    WINEDLLOVERRIDES=mscoree,mshtml=)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DAWN_WINE_ENV} ${DAWN_WINE64})
  add_custom_command(
    OUTPUT ${DAWN_WINEPREFIX}/system.reg
    COMMAND ${DAWN_WINE_ENV} ${DAWN_WINE64} wineboot --init
    COMMAND ${DAWN_WINE_ENV} ${DAWN_WINESERVER} -w
    COMMENT "Creating the wine prefix for the Windows tests"
    VERBATIM)
  add_custom_target(dawn_wine_prefix ALL DEPENDS ${DAWN_WINEPREFIX}/system.reg)
  # wine sees the host's root folder as drive Z:.
  set(DAWN_TEST_PATH_PREFIX "Z:")
else()
  message(STATUS "wine64 not found: the Windows tests are built but not registered")
endif()

# Game content read from the game folder: fonts, the string table, hats, upgrades.
add_library(dawnrecomp_game_content STATIC
  ${CMAKE_CURRENT_LIST_DIR}/game_fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hat_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upgrade_data.cpp)
dawn_target_defaults(dawnrecomp_game_content)
target_include_directories(dawnrecomp_game_content PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dawnrecomp_game_content PUBLIC dawnrecomp_game_files brightkins_portal rexruntime
                                              PRIVATE portal_rex_providers dawnrecomp_localization
                                                      ZLIB::ZLIB)

# The game's pictures for the menus: the picture archives, the Xbox 360 texture
# decoder and the picture providers.
add_library(dawnrecomp_game_pictures STATIC
  ${CMAKE_CURRENT_LIST_DIR}/xbox_texture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_image_archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_image_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_picture_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_providers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_images.cpp)
dawn_target_defaults(dawnrecomp_game_pictures)
target_include_directories(dawnrecomp_game_pictures PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dawnrecomp_game_pictures PUBLIC dawnrecomp_game_files brightkins_portal rexruntime
                                               PRIVATE portal_rex_providers PkgConfig::STB)

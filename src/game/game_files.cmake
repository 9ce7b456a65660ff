# Reading the game's own files, shared by the content and the picture modules.
add_library(dawnrecomp_game_files STATIC ${CMAKE_CURRENT_LIST_DIR}/game_files.cpp)
dawn_target_defaults(dawnrecomp_game_files)
target_include_directories(dawnrecomp_game_files PUBLIC ${PROJECT_SOURCE_DIR}/src)

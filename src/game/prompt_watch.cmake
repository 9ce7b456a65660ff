# The portal-prompt watch: the game's prompt screens, read from guest memory.
add_library(dawnrecomp_game_watch STATIC ${CMAKE_CURRENT_LIST_DIR}/portal_prompt_watch.cpp)
dawn_target_defaults(dawnrecomp_game_watch)
target_include_directories(dawnrecomp_game_watch PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dawnrecomp_game_watch PUBLIC rexruntime)

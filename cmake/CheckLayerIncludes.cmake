# The include rules of the layers (docs/architecture.md): a source of a layer
# includes headers of its own layer and of the layers below it, never above.
# Run as a script: cmake -DDAWN_SOURCE_DIR=<repository> -P CheckLayerIncludes.cmake
# Lists every include that breaks a rule and fails when there is one.

if(NOT DAWN_SOURCE_DIR)
  message(FATAL_ERROR "DAWN_SOURCE_DIR is not set")
endif()

# Each layer, lowest first, and the folders its includes may reach.
set(layers platform/rex platform/title portal/src/portal portal/src/portal_rex src)
set(reach_platform/rex platform/rex)
set(reach_platform/title platform/title platform/rex)
set(reach_portal/src/portal portal/src/portal platform/rex)
set(reach_portal/src/portal_rex portal/src/portal_rex portal/src/portal platform/rex)
set(reach_src src portal/src platform/title platform/rex)

# Where a quoted include is looked for after the including file's own folder,
# as the targets' include folders give it.
set(include_roots platform/rex platform/title portal/src src)

set(broken "")
foreach(layer ${layers})
  file(GLOB_RECURSE sources ${DAWN_SOURCE_DIR}/${layer}/*.h ${DAWN_SOURCE_DIR}/${layer}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"[^\"]+\"")
    get_filename_component(source_dir ${source} DIRECTORY)
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      set(found "")
      foreach(root ${source_dir} ${include_roots})
        if(NOT IS_ABSOLUTE ${root})
          set(root ${DAWN_SOURCE_DIR}/${root})
        endif()
        if(EXISTS ${root}/${header})
          set(found ${root}/${header})
          break()
        endif()
      endforeach()
      if(NOT found)
        continue()  # a generated header of the build folder
      endif()
      set(allowed FALSE)
      foreach(reach ${reach_${layer}})
        string(FIND ${found} ${DAWN_SOURCE_DIR}/${reach}/ at)
        if(at EQUAL 0)
          set(allowed TRUE)
        endif()
      endforeach()
      if(NOT allowed)
        file(RELATIVE_PATH where ${DAWN_SOURCE_DIR} ${source})
        list(APPEND broken "${where} (${layer}) includes \"${header}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "Includes that reach a layer above:\n  ${text}")
endif()
message(STATUS "Every layer includes only its own headers and those below")

# Run by the jix_walls_check target (cmake -P): refuses includes that a
# folder's include directories cannot check, namely relative paths that
# climb out of a folder and absolute paths. See cmake/JixWalls.cmake.
set(bad "")
foreach(dir generic unix win)
  file(GLOB_RECURSE files ${TOP}/${dir}/*.cpp ${TOP}/${dir}/*.h)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(\\.\\./|/)")
    foreach(line ${lines})
      file(RELATIVE_PATH rel ${TOP} ${file})
      string(APPEND bad "  ${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes that go around the walls between folders:\n${bad}"
          "Include another folder's public header as \"folder/header.h\".")
endif()

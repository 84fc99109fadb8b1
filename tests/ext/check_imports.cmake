# Checks that an extension library imports nothing from the core: no
# undefined symbol of the core's (Jix..., jix...) and no dependency on the
# jixcore library, whether ELF (NEEDED entries) or PE (DLL Name entries).
# Usage: cmake -DLIBRARY=file -DNM=nm -DOBJDUMP=objdump -P check_imports.cmake

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "(NEEDED|DLL Name:)[ \t]+[^\n]+" deps "${headers}")
message(STATUS "dependencies of ${LIBRARY}: ${deps}")
foreach(dep ${deps})
  if(dep MATCHES "[Jj][Ii][Xx][Cc][Oo][Rr][Ee]")
    message(FATAL_ERROR "${LIBRARY} depends on the core: ${dep}")
  endif()
endforeach()

if(headers MATCHES "DLL Name:")
  # PE: the import tables list every imported name under its DLL.
  string(REGEX MATCHALL "\n\t+[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+_?[Jj]ix[A-Za-z0-9_]*" imports "${headers}")
else()
  execute_process(COMMAND ${NM} -u ${LIBRARY}
                  OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} -u ${LIBRARY} failed")
  endif()
  string(REGEX MATCHALL "U _?[Jj]ix[A-Za-z0-9_]*" imports "${undefined}")
endif()
if(imports)
  message(FATAL_ERROR "${LIBRARY} imports from the core: ${imports}")
endif()

# jixstub: the static library that every extension links instead of the
# core. It holds Jix_InitStubTables and the extension's four table pointers;
# the extension's code defines USE_JIX_STUBS and includes jixDecls.h, so
# each call into the core goes through a table slot. The core compiles the
# same routine into itself (it is among the core's sources).

add_library(jixstub STATIC ${CMAKE_CURRENT_LIST_DIR}/jixStubInit.cpp)
target_include_directories(jixstub PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(jixstub PRIVATE ${JIX_WARNINGS} -fno-exceptions -fno-rtti)

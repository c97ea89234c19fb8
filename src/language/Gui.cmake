# Window code of the language subsystem, part of kvr4gui (included from src/CMakeLists.txt).
target_sources(kvr4gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Langform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Langform.h
    ${CMAKE_CURRENT_LIST_DIR}/LanguageMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LanguageMenu.h)

# Window code of the support library, part of kvr4gui (included from src/CMakeLists.txt).
target_sources(kvr4gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TabcompMemo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabcompMemo.h)

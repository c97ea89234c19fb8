# Serial device discovery, part of kvr4_platform (included from src/CMakeLists.txt).
target_sources(kvr4_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SerialDiscovery.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SerialDiscovery.h)

# Window code of the language subsystem, part of kvr4gui (included from src/CMakeLists.txt).
target_sources(kvr4gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HeadLabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HeadLabel.h
    ${CMAKE_CURRENT_LIST_DIR}/Langform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Langform.h
    ${CMAKE_CURRENT_LIST_DIR}/LanguageMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LanguageMenu.h
    ${CMAKE_CURRENT_LIST_DIR}/MessageWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageWindow.h
    ${CMAKE_CURRENT_LIST_DIR}/Win32msgForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32msgForm.h
    ${CMAKE_CURRENT_LIST_DIR}/Win32msgForm.ui
    ${CMAKE_SOURCE_DIR}/resources/icons/msg/msg.qrc)

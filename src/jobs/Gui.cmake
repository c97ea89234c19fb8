# Window code of the jobs subsystem, part of kvr4gui (included from src/CMakeLists.txt):
# the progress window, the desktop job runner and the line traffic window.
target_sources(kvr4gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AuftragForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AuftragForm.h
    ${CMAKE_CURRENT_LIST_DIR}/AuftragForm.ui
    ${CMAKE_CURRENT_LIST_DIR}/DesktopJob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DesktopJob.h
    ${CMAKE_CURRENT_LIST_DIR}/LineTrafficForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LineTrafficForm.h
    ${CMAKE_CURRENT_LIST_DIR}/LineTrafficForm.ui
    ${CMAKE_SOURCE_DIR}/resources/icons/jobs/jobs.qrc)

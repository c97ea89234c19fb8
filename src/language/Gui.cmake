# Window code of the language subsystem, part of kvr4gui (included from src/CMakeLists.txt).
target_sources(kvr4gui PRIVATE)

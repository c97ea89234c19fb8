# ccache, when the machine has it, keeps rebuilds of several trees (and worktrees) short; paths
# below the source folder are hashed relative to it so that worktrees share the cache. A launcher
# given on the command line wins.
option(KVR4_CCACHE "Compile through ccache when it is installed" ON)
if(KVR4_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(KVR4_CCACHE_PROGRAM ccache)
    if(KVR4_CCACHE_PROGRAM)
        set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
                                        CCACHE_NOHASHDIR=true ${KVR4_CCACHE_PROGRAM})
    endif()
endif()

# Compiler options shared by every target of the project.
add_library(kvr4_options INTERFACE)
target_compile_options(kvr4_options INTERFACE -Wall -Wextra -Wpedantic)
# Conversions that may change a value or its sign: checked in the default tree (preset
# "default"). gcc decides these from what it knows of a value's range, which the sanitizers'
# instrumentation and other optimisation flags change, so the sanitizer and package trees leave
# them out rather than fail on a line the default tree accepts.
option(KVR4_CONVERSION_WARNINGS "Warn about conversions that may change a value or its sign" OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # C casts, a virtual function hidden by an overload, a polymorphic class without a virtual
    # destructor. Checked with gcc, the compiler of every tree but the fuzz tree. Qt's and the
    # system's headers are system includes and stay quiet; moc and uic output has no hit.
    set(conversions)
    if(KVR4_CONVERSION_WARNINGS)
        set(conversions -Wconversion -Wsign-conversion)
    endif()
    target_compile_options(kvr4_options INTERFACE -Wshadow=local ${conversions} -Wold-style-cast
                                                  -Woverloaded-virtual -Wnon-virtual-dtor)
endif()
if(KVR4_WERROR)
    target_compile_options(kvr4_options INTERFACE -Werror)
endif()
target_compile_definitions(kvr4_options INTERFACE KVR4_VERSION="${PROJECT_VERSION}")

if(KVR4_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(KVR4_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT KVR4_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KVR4_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(KVR4_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KVR4_FUZZ needs clang (CXX=clang++)")
endif()

# kvr4_core_library(<name> SOURCES <files...> DEPS <targets...>)
function(kvr4_core_library name)
    cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT L_SOURCES)
        return() # a subsystem that has no code yet
    endif()
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_DEPS} Threads::Threads PRIVATE kvr4_options)
endfunction()

if(KVR4_FUZZ)
    # Coverage instrumentation for the code under test; the harnesses add the fuzzer main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

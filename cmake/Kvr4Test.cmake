# kvr4_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
# One GoogleTest program per call; its cases are registered with CTest one by one.
# GUI tests run on the offscreen platform and carry the label "gui"; all others carry "core".
find_package(GTest REQUIRED)

function(kvr4_add_test name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    if(T_GUI AND NOT KVR4_GUI)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} kvr4_testkit GTest::gmock GTest::gtest_main
                                          kvr4_options)
    target_compile_definitions(${name} PRIVATE
        KVR4_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        KVR4_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    # Test discovery passes each property on as a single value, so each gets one: the
    # locale is pinned by the test programs themselves (and by scripts/test.sh).
    if(T_GUI)
        set(labels gui)
        set(env "QT_QPA_PLATFORM=offscreen")
    else()
        set(labels core)
        set(env "LC_ALL=C")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT 120
        # Jobs append to the commissioning record: never the user's own one.
        ENVIRONMENT_MODIFICATION "XDG_STATE_HOME=set:${CMAKE_BINARY_DIR}/test-state")
endfunction()

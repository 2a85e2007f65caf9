# Shared helpers for the build.

# cardela_full_leak_stacks(<test>)
# In the sanitizer build, the leak checker of <test> records whole stacks, so
# that the suppressions naming Qt's software renderer match (see
# scripts/sanitizers/lsan.supp). For tests whose windows that renderer draws.
function(cardela_full_leak_stacks test)
    if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
            "LSAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
    endif()
endfunction()

# cardela_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>]
#                  [ALSO_SOFTWARE])
# One small Qt Test executable per test file, registered with ctest. A run
# that skipped something and failed nothing counts as skipped, not passed.
# ALSO_SOFTWARE runs it a second time as <name>_software with the views drawn
# by Qt Quick's software renderer, as machines without a graphics driver draw
# them.
function(cardela_add_test name)
    cmake_parse_arguments(T "ALSO_SOFTWARE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # Qt Test's own watchdog (five minutes by default) would end a long lab
    # test before ctest's limit: ctest's limit is the one that counts.
    math(EXPR watchdog_ms "${T_TIMEOUT} * 1000")
    set(runs ${name})
    if(T_ALSO_SOFTWARE)
        list(APPEND runs ${name}_software)
    endif()
    foreach(run IN LISTS runs)
        # Each run in a home of its own (cmake/own-home.sh), so two tests at
        # the same time never write the same settings file.
        add_test(NAME ${run} COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/own-home.sh ${run} $<TARGET_FILE:${name}>)
        set_tests_properties(${run} PROPERTIES TIMEOUT ${T_TIMEOUT}
            ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${watchdog_ms}"
            SKIP_REGULAR_EXPRESSION "Totals: [0-9]+ passed, 0 failed, [1-9][0-9]* skipped")
        if(T_LABELS)
            set_tests_properties(${run} PROPERTIES LABELS "${T_LABELS}")
        endif()
    endforeach()
    if(T_ALSO_SOFTWARE)
        set_property(TEST ${name}_software APPEND PROPERTY ENVIRONMENT "QT_QUICK_BACKEND=software")
        cardela_full_leak_stacks(${name}_software)
    endif()
endfunction()

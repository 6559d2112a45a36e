# SPDX-License-Identifier: GPL-2.0-or-later
# Reliability: bad input, faults, stop requests, leaks, and the replay of the fuzzers' finds.
add_library(kestrova_reliability_support STATIC
    reliability/reliability_support.cpp
    reliability/bad_corpus.cpp
    reliability/soak.cpp)
target_link_libraries(kestrova_reliability_support PUBLIC kestrova_test_support kestrova_convert)

kestrova_test(reliability_bad_input_test SOURCES reliability/bad_input_test.cpp
    LIBS kestrova_reliability_support)
if(TARGET reliability_bad_input_test)
    add_dependencies(reliability_bad_input_test kestrova-convert)
endif()

# Files that change under a running job, and stop requests from another thread.
kestrova_test(reliability_changing_input_test SOURCES reliability/changing_input_test.cpp
    LIBS kestrova_reliability_support LABELS threads)
if(TARGET reliability_changing_input_test)
    add_dependencies(reliability_changing_input_test kestrova-convert)
endif()

# Faults: a full disk, the output folder removed, unusable output paths, stop requests.
kestrova_test(reliability_fault_test SOURCES reliability/fault_test.cpp
    LIBS kestrova_reliability_support LABELS threads)
if(TARGET reliability_fault_test)
    add_dependencies(reliability_fault_test kestrova-convert)
endif()
# Stop requests at any buffer of 300 jobs: a long run of its own.
kestrova_test(reliability_stop_stress_test SOURCES reliability/stop_stress_test.cpp
    LIBS kestrova_reliability_support LABELS stress)

# The fuzz targets' bodies run on their finds (crashers/), the bad input corpus and tricky texts.
kestrova_test(reliability_fuzz_replay_test SOURCES reliability/fuzz_replay_test.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/engine_input.cpp ${PROJECT_SOURCE_DIR}/fuzz/command_line_text.cpp
    LIBS kestrova_reliability_support kestrova_cli)
if(TARGET reliability_fuzz_replay_test)
    target_include_directories(reliability_fuzz_replay_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
    target_compile_definitions(reliability_fuzz_replay_test PRIVATE
        KESTROVA_CRASHERS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/reliability/crashers")
    if(TARGET kestrova_ui)
        target_sources(reliability_fuzz_replay_test PRIVATE
            ${PROJECT_SOURCE_DIR}/fuzz/window_text.cpp)
        target_link_libraries(reliability_fuzz_replay_test PRIVATE kestrova_ui)
        target_compile_definitions(reliability_fuzz_replay_test PRIVATE KESTROVA_WINDOW_TEXT=1)
    endif()
endif()

# The corpus written out by hand (scripts/make-bad-corpus.sh); not a test.
add_executable(kestrova_make_bad_corpus reliability/make_bad_corpus.cpp)
target_link_libraries(kestrova_make_bad_corpus PRIVATE kestrova_reliability_support)

# Jobs in a row leave nothing behind; kestrova_soak is the long run of scripts/soak.sh.
kestrova_test(reliability_soak_test SOURCES reliability/soak_test.cpp
    LIBS kestrova_reliability_support LABELS threads)
add_executable(kestrova_soak reliability/soak_main.cpp)
target_link_libraries(kestrova_soak PRIVATE kestrova_reliability_support)

# The window's open and convert paths, and faults around its jobs: only where the window and its
# player are built.
if(TARGET kestrova_window_test_support)
    kestrova_test(reliability_window_input_test SOURCES reliability/window_input_test.cpp
        LIBS kestrova_reliability_support kestrova_window_test_support GUI TIMEOUT 900)
endif()
if(TARGET kestrova_window_test_support)
    kestrova_test(reliability_window_fault_test SOURCES reliability/window_fault_test.cpp
        LIBS kestrova_reliability_support kestrova_window_test_support GUI TIMEOUT 900
        LABELS threads)
    # Stops and closes of the window at 35 random moments of its jobs: a long run of its own.
    kestrova_test(reliability_window_stop_stress_test
        SOURCES reliability/window_stop_stress_test.cpp
        LIBS kestrova_reliability_support kestrova_window_test_support GUI TIMEOUT 900
        LABELS stress)
endif()

# The mutation run of kestrova-convert: damaged copies of seed files through the tool, judged
# against its rules and the ffmpeg tool's decode. scripts/fuzz.sh mutants runs the long one; the
# suite runs 20 mutants of files the ffmpeg tool makes.
add_executable(kestrova_mutation_run reliability/mutation_run.cpp
    reliability/mutation_making.cpp reliability/mutation_child.cpp
    reliability/mutation_judging.cpp reliability/mutation_report.cpp)
target_link_libraries(kestrova_mutation_run PRIVATE kestrova_reliability_support)
add_dependencies(kestrova_mutation_run kestrova-convert)
add_test(NAME reliability_mutation_smoke_test
    COMMAND kestrova_mutation_run --convert $<TARGET_FILE:kestrova-convert>
        --work ${CMAKE_CURRENT_BINARY_DIR}/mutation-smoke --count 20 --seed 1)
set_tests_properties(reliability_mutation_smoke_test PROPERTIES TIMEOUT 600)

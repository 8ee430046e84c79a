# Instrumented builds, each in a build folder of its own (clang):
#   ORVANE_SANITIZE=address  AddressSanitizer + UndefinedBehaviorSanitizer at -O1 with line
#                            tables only; with ORVANE_BUILD_FUZZERS the same build also holds
#                            the libFuzzer targets (coverage instrumentation for all code).
#   ORVANE_SANITIZE=thread   ThreadSanitizer, for the concurrency tests.
set(ORVANE_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if(ORVANE_BUILD_FUZZERS AND NOT ORVANE_SANITIZE)
    set(ORVANE_SANITIZE address CACHE STRING "" FORCE)
endif()

if(ORVANE_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "Sanitizer and fuzzing builds need clang (configure with CC=clang CXX=clang++ in a new build folder)")
    endif()

    add_compile_options(-O1 -gline-tables-only -fno-omit-frame-pointer)

    if(ORVANE_SANITIZE STREQUAL "address")
        # Reports stay recoverable so the suppression list (tests/sanitizers/ubsan.supp) can
        # pass JUCE's own; the test runs set halt_on_error, so anything else stops the run.
        add_compile_options(-fsanitize=address,undefined)
        add_link_options(-fsanitize=address,undefined)

        if(ORVANE_BUILD_FUZZERS)
            add_compile_options(-fsanitize=fuzzer-no-link)
        endif()
    elseif(ORVANE_SANITIZE STREQUAL "thread")
        add_compile_options(-fsanitize=thread)
        add_link_options(-fsanitize=thread)
    else()
        message(FATAL_ERROR "ORVANE_SANITIZE must be empty, address or thread")
    endif()
endif()

# The VST3 module is a shared library: the sanitizer runtime comes from the program that
# loads it, so its symbols stay undefined at link time (JUCE links modules with --no-undefined).
function(orvane_sanitized_shared_module target)
    if(ORVANE_SANITIZE)
        target_link_options(${target} PRIVATE "-Wl,-z,undefs")
    endif()
endfunction()

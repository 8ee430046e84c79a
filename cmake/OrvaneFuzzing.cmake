# ORVANE_BUILD_FUZZERS: instruments the whole build for libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer. Needs clang; use a build folder of its own, for example
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DORVANE_BUILD_FUZZERS=ON
if(ORVANE_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORVANE_BUILD_FUZZERS needs clang (configure with CC=clang CXX=clang++ in a new build folder)")
    endif()

    # JUCE copies empty memory blocks with memcpy (null, null, 0): harmless, but the
    # nonnull-attribute check would stop every run at it.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-sanitize=nonnull-attribute -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()

# The VST3 module is a shared library: the sanitizer runtime comes from the program that loads
# it, so its symbols stay undefined at link time (JUCE links modules with --no-undefined).
function(orvane_fuzzing_shared_module target)
    if(ORVANE_BUILD_FUZZERS)
        target_link_options(${target} PRIVATE "-Wl,-z,undefs")
    endif()
endfunction()

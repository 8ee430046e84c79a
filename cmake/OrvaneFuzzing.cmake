# ORVANE_BUILD_FUZZERS: instruments the whole build for libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer. Needs clang; use a build folder of its own, for example
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DORVANE_BUILD_FUZZERS=ON
if(ORVANE_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORVANE_BUILD_FUZZERS needs clang (configure with CC=clang CXX=clang++ in a new build folder)")
    endif()

    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()

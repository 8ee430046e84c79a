# ORVANE_SANITIZE: "" (plain), "address" (ASan + UBSan) or "thread" (TSan).
set(ORVANE_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

function(orvane_apply_sanitizers target)
    if(ORVANE_SANITIZE STREQUAL "address")
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    elseif(ORVANE_SANITIZE STREQUAL "thread")
        target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=thread)
    endif()
endfunction()

# One switch for the address and undefined-behaviour sanitizers, applied to every target so
# that library code, tests and harnesses are instrumented alike; another for ThreadSanitizer,
# for the tests of the name-lookup threads (the two cannot be combined).
if(QV_SANITIZE AND QV_SANITIZE_THREAD)
    message(FATAL_ERROR "QV_SANITIZE and QV_SANITIZE_THREAD exclude each other")
endif()
if(QV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(QV_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

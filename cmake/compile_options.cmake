# Flags that keep the arithmetic exactly as written on both targets: no fused multiply-add,
# and on i686 SSE instead of the x87's excess precision.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(LENSFLARE_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i686|x86")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(WIN32)
  # Windows guarantees only 4-byte stack alignment at callbacks and thread entries.
  add_compile_options(-mstackrealign)
  # The DLLs and the program need nothing but system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
if(LENSFLARE_SANITIZE)
  add_compile_options(-fsanitize=${LENSFLARE_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${LENSFLARE_SANITIZE})
endif()

# nlohmann/json is header-only; the cross build gets a copy of just its headers, since the
# host's /usr/include must not mix with the mingw headers.
if(CMAKE_CROSSCOMPILING)
  set(LENSFLARE_JSON_INCLUDE "${CMAKE_BINARY_DIR}/third_party/include")
  file(COPY /usr/include/nlohmann DESTINATION "${LENSFLARE_JSON_INCLUDE}")
else()
  set(LENSFLARE_JSON_INCLUDE "")
endif()

# Linux: programs in bin/, the module and the support library in lib/.
# Windows: lensflare.exe, LensFlare.dll and PLUGIN.dll side by side.
if(WIN32)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${LENSFLARE_OUTPUT_DIR}")
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${LENSFLARE_OUTPUT_DIR}")
else()
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${LENSFLARE_OUTPUT_DIR}/bin")
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${LENSFLARE_OUTPUT_DIR}/lib")
endif()
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/archive")

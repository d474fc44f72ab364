# The layers, held by the compiler. Each target includes project headers from an include root
# of its own in the build tree, which links to only the rooms (source folders) it may see; a
# header of any other room is not found, so an #include "host/…" in the engine does not compile.
# A room's headers need the rooms they include in turn: a target that sees a room sees those too.
# The tests and benchmarks see the whole tree and the version header.

# The version header, written by CMake, is the room "version" of the build tree.
set(LENSFLARE_VERSION_DIR ${CMAKE_BINARY_DIR}/generated/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${LENSFLARE_VERSION_DIR}/lensflare_version.h
               @ONLY)
set(LENSFLARE_ROOM_FOLDER_version ${LENSFLARE_VERSION_DIR})

# What the headers of each room include.
set(LENSFLARE_ROOMS_abi "")
set(LENSFLARE_ROOMS_version "")
set(LENSFLARE_ROOMS_support "")
set(LENSFLARE_ROOMS_engine support)
set(LENSFLARE_ROOMS_lenses engine)
set(LENSFLARE_ROOMS_resources "")
set(LENSFLARE_ROOMS_dialog_model abi)
set(LENSFLARE_ROOMS_host abi dialog_model engine)
set(LENSFLARE_ROOMS_dialog abi dialog_model host resources)
set(LENSFLARE_ROOMS_app/image_files app/module_host)
set(LENSFLARE_ROOMS_app/module_host abi)
set(LENSFLARE_ROOMS_app/cli app/image_files app/module_host)
set(LENSFLARE_ROOMS_app/win abi app/image_files)
set(LENSFLARE_ROOMS_app/posix "")
set(LENSFLARE_ROOMS_gimp app/module_host)
set(LENSFLARE_ROOMS_python app/module_host)
set(LENSFLARE_ROOMS_gegl app/module_host)
# The host program's platform parts, in each of its libraries.
if(WIN32)
  set(LENSFLARE_APP_PLATFORM app/win)
else()
  set(LENSFLARE_APP_PLATFORM app/posix)
endif()

# lensflare_rooms(TARGET rooms…): the rooms TARGET's sources include, and what their headers
# include in turn, become TARGET's include root.
function(lensflare_rooms target)
  set(seen "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending room)
    if(room IN_LIST seen)
      continue()
    endif()
    if(NOT DEFINED LENSFLARE_ROOMS_${room})
      message(FATAL_ERROR "lensflare_rooms(${target}): no room ${room} in cmake/rooms.cmake")
    endif()
    list(APPEND seen ${room})
    list(APPEND pending ${LENSFLARE_ROOMS_${room}})
  endwhile()
  set(root ${CMAKE_BINARY_DIR}/rooms/${target})
  file(REMOVE_RECURSE ${root})
  foreach(room ${seen})
    get_filename_component(parent ${root}/${room} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    set(folder ${PROJECT_SOURCE_DIR}/${room})
    if(DEFINED LENSFLARE_ROOM_FOLDER_${room})
      set(folder ${LENSFLARE_ROOM_FOLDER_${room}})
    endif()
    file(CREATE_LINK ${folder} ${root}/${room} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

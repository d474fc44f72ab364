# The Windows parts of the support library.
target_sources(PLUGIN PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/about_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_rect_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slider.cpp)

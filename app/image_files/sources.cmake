# The sources of the image files, for lensflare_image_io and for the fuzz targets, which build
# them with a memory limit of their own: those of both builds, then the Linux build's codecs.
set(image_files ${CMAKE_CURRENT_LIST_DIR})
set(LENSFLARE_IMAGE_FILES_SOURCES
  ${image_files}/image_format.cpp
  ${image_files}/encoding/encoder_memory.cpp
  ${image_files}/encoding/worker_pool.cpp
  ${image_files}/image/image_limits.cpp
  ${image_files}/image/sample_depth.cpp
  ${image_files}/metadata/colour_profile.cpp)
set(LENSFLARE_IMAGE_FILES_LINUX_SOURCES
  ${image_files}/stdio_image_io.cpp
  ${image_files}/codecs/cmyk_to_rgb.cpp
  ${image_files}/codecs/jpeg_codec.cpp
  ${image_files}/codecs/jpeg_common.cpp
  ${image_files}/codecs/jpeg_scan_statistics.cpp
  ${image_files}/codecs/jpeg_strip_decoder.cpp
  ${image_files}/codecs/jpeg_writer.cpp
  ${image_files}/codecs/lab_to_rgb.cpp
  ${image_files}/codecs/png_codec.cpp
  ${image_files}/codecs/png_idat_feed.cpp
  ${image_files}/codecs/png_row_filters.cpp
  ${image_files}/codecs/png_unfilter.cpp
  ${image_files}/codecs/png_writer.cpp
  ${image_files}/codecs/rows_ahead.cpp
  ${image_files}/codecs/stdio_codecs.cpp
  ${image_files}/codecs/tiff_codec.cpp
  ${image_files}/codecs/tiff_handle.cpp
  ${image_files}/codecs/tiff_writer.cpp
  ${image_files}/codecs/webp_codec.cpp
  ${image_files}/encoding/band_deflate.cpp
  ${image_files}/encoding/encoder_pool.cpp
  ${image_files}/metadata/exiv2_metadata.cpp
  ${image_files}/metadata/jpeg_markers.cpp
  ${image_files}/metadata/orientation.cpp
  ${image_files}/metadata/photoshop_resources.cpp
  ${image_files}/metadata/png_metadata.cpp)

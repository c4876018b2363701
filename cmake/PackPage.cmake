# Packs the built page into a generated C++ file table of Brotli streams.
add_executable(lrv_pack_page config/pack_page.cpp)
target_link_libraries(lrv_pack_page PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM)

if(NOT EXISTS "${LRV_PAGE_DIST}/index.html")
  message(FATAL_ERROR "The built page is missing at ${LRV_PAGE_DIST}; run scripts/build")
endif()
file(GLOB_RECURSE LRV_PAGE_FILES CONFIGURE_DEPENDS "${LRV_PAGE_DIST}/*")
set(LRV_PACKED_CPP "${CMAKE_BINARY_DIR}/generated/page_files.cpp")
add_custom_command(
  OUTPUT "${LRV_PACKED_CPP}"
  COMMAND lrv_pack_page "${LRV_PAGE_DIST}" "${LRV_PACKED_CPP}"
  DEPENDS lrv_pack_page ${LRV_PAGE_FILES}
  COMMENT "Packing the page files")
add_library(lrv_page_files STATIC "${LRV_PACKED_CPP}")
target_link_libraries(lrv_page_files PUBLIC lrv_config)

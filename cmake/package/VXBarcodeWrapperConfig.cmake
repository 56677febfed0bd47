# The installed VX_BarcodeWrapper package: find_package(VXBarcodeWrapper).
#   VXBarcodeWrapper::platform   the terminal's platform (link to it; its headers)
#   VXBarcodeWrapper::headers    the public header VX_BarcodeWrapper.h
#   VXBarcodeWrapper_LIBRARY_DIR where the library, its diagnostic twin and the
#                                engine libraries lie, for loading at run time
#   VXBarcodeWrapper_VXTERM      the simulator
# Every path is found from this file's own place, so a moved install works.
get_filename_component(_vx_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(VXBarcodeWrapper_INCLUDE_DIR "${_vx_prefix}/include/vxbarcodewrapper")
set(VXBarcodeWrapper_LIBRARY_DIR "${_vx_prefix}/lib/vxbarcodewrapper")
set(VXBarcodeWrapper_VXTERM "${_vx_prefix}/bin/vxterm")
unset(_vx_prefix)

if(NOT TARGET VXBarcodeWrapper::platform)
  add_library(VXBarcodeWrapper::platform SHARED IMPORTED)
  set_target_properties(VXBarcodeWrapper::platform PROPERTIES
    IMPORTED_LOCATION "${VXBarcodeWrapper_LIBRARY_DIR}/libvxplatform.so"
    IMPORTED_SONAME "libvxplatform.so"
    INTERFACE_INCLUDE_DIRECTORIES "${VXBarcodeWrapper_INCLUDE_DIR}")
  add_library(VXBarcodeWrapper::headers INTERFACE IMPORTED)
  set_target_properties(VXBarcodeWrapper::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${VXBarcodeWrapper_INCLUDE_DIR}")
endif()
set(VXBarcodeWrapper_FOUND TRUE)

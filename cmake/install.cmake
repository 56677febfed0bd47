# cmake --install: the delivered library and its diagnostic twin, the engine
# libraries and the platform in one folder (the loader's "@platform"), the
# simulator, the public and platform headers, a CMake package and a
# pkg-config file. Every RUNPATH is relative to its file, so the install may
# be copied or moved.
set(VX_INSTALL_INCLUDEDIR include/vxbarcodewrapper)
set(VX_INSTALLED_LIBRARIES vxplatform VX_BarcodeWrapper VX_BarcodeWrapper_diag ${VXENGINE_TARGETS})

# The same relative RUNPATH serves the build tree (bin/ beside lib/) and the
# install, so the build never pads its own: CMake pads a build RUNPATH with
# ':' to make room for a longer install one, and the loader reads each empty
# entry as the current folder, where a planted library would be found.
set_target_properties(${VX_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN"
                                                           BUILD_WITH_INSTALL_RPATH ON)
# vxterm has none: it names the platform library by its path
# (tools/vxterm/CMakeLists.txt).
install(TARGETS ${VX_INSTALLED_LIBRARIES} LIBRARY DESTINATION ${VX_INSTALL_LIBDIR})
install(TARGETS vxterm RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/include/VX_BarcodeWrapper.h
        DESTINATION ${VX_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/platform
        DESTINATION ${VX_INSTALL_INCLUDEDIR})

include(CMakePackageConfigHelpers)
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/package/VXBarcodeWrapperConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/vxbarcodewrapper.pc
               ${CMAKE_BINARY_DIR}/package/vxbarcodewrapper.pc @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/VXBarcodeWrapperConfig.cmake
              ${CMAKE_BINARY_DIR}/package/VXBarcodeWrapperConfigVersion.cmake
        DESTINATION lib/cmake/VXBarcodeWrapper)
install(FILES ${CMAKE_BINARY_DIR}/package/vxbarcodewrapper.pc DESTINATION lib/pkgconfig)

# The same targets inside the tree, for the example and its tests.
add_library(VXBarcodeWrapper::platform ALIAS vxplatform)
add_library(vx_public_header INTERFACE)
target_include_directories(vx_public_header INTERFACE ${PROJECT_SOURCE_DIR}/include)
add_library(VXBarcodeWrapper::headers ALIAS vx_public_header)

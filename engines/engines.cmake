# The six engine libraries, one shared object per engine library file, built
# over one static library of shared engine code.
file(GLOB VXENGINE_COMMON_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/common/*.cpp)
if(WIN32)
  # Pictures come decoded from the host (win32/image_reads.cpp).
  list(FILTER VXENGINE_COMMON_SOURCES EXCLUDE REGEX ".*/image_reads\\.cpp$")
  list(APPEND VXENGINE_COMMON_SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/image_reads.cpp)
endif()
add_library(vxengine_common STATIC ${VXENGINE_COMMON_SOURCES})
target_include_directories(vxengine_common PUBLIC ${CMAKE_CURRENT_LIST_DIR}/common)
target_link_libraries(vxengine_common PUBLIC vxplatform)
if(WIN32)
  # The stand-ins are test doubles: on Windows they share the journal and the
  # scanner's view with the scenario runner through the harness's files.
  target_link_libraries(vxengine_common PUBLIC vxharness)
endif()
if(NOT WIN32)
  target_link_libraries(vxengine_common PRIVATE vximaging)
endif()
vx_loadable_library(vxengine_common)
set_target_properties(vxengine_common PROPERTIES POSITION_INDEPENDENT_CODE ON)

# vx_engine_library(file source): build/lib/<file>.dll from its entry source.
set(VXENGINE_TARGETS)
function(vx_engine_library file source)
  set(target vxengine_${file})
  add_library(${target} SHARED ${CMAKE_CURRENT_LIST_DIR}/${source})
  target_link_libraries(${target} PRIVATE vxengine_common vxplatform)
  vx_loadable_library(${target})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${file})
  if(WIN32)
    # The file version lives in a VERSIONINFO resource on Windows.
    set(VX_ENGINE_FILE ${file})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/win32/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${file}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${file}.rc)
  endif()
  set(VXENGINE_TARGETS ${VXENGINE_TARGETS} ${target} PARENT_SCOPE)
endfunction()

vx_engine_library(QZ_Barcode1D qz_barcode1d.cpp)
vx_engine_library(QZ_Barcode1D_N4313 qz_barcode1d_n4313.cpp)
vx_engine_library(QZ_Barcode2D qz_barcode2d.cpp)
vx_engine_library(QZ_Barcode2D_GEN6 qz_barcode2d_gen6.cpp)
vx_engine_library(QZ_Barcode2D_SE4500 qz_barcode2d_se4500.cpp)
vx_engine_library(QZ_Barcode2D_EX25 qz_barcode2d_ex25.cpp)

# Tests load the engine libraries at run time: they depend on this target.
add_custom_target(vx_engines)
add_dependencies(vx_engines ${VXENGINE_TARGETS})

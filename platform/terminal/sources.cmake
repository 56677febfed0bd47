# The stand-in's sources and private include folders, for its own shared
# library and for the fuzz targets that compile it in directly.
set(VXPLATFORM_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
file(GLOB VXPLATFORM_SOURCES CONFIGURE_DEPENDS
     ${VXPLATFORM_DIR}/terminal/os/*.cpp ${VXPLATFORM_DIR}/terminal/image/*.cpp
     ${VXPLATFORM_DIR}/terminal/control/*.cpp ${VXPLATFORM_DIR}/framework/*.cpp
     ${VXPLATFORM_DIR}/protocol/*.cpp)
# The public header gives the protocol its one symbology list.
set(VXPLATFORM_PRIVATE_DIRS ${VXPLATFORM_DIR}/terminal/os ${VXPLATFORM_DIR}/terminal/image
                            ${VXPLATFORM_DIR}/terminal/control ${VXPLATFORM_DIR}/framework
                            ${VXPLATFORM_DIR}/../include)

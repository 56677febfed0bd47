// QZ_Barcode2D_EX25.dll: the EX25 imager's engine library (imager family
// without time-out entries, symbologies switched one code at a time, all at
// once by argument).
#include "engine.h"
#include "engine_api.h"
#include "platform/version_block.h"

VX_DEFINE_VERSION_BLOCK(1, 0, 0, 30);

namespace {
vxengine::Engine g_engine("QZ_Barcode2D_EX25.dll", vxengine::Ex25Table());
}

VX_ENGINE_COMMON_ENTRIES(QZImager, g_engine)
VX_ENGINE_CODE_ENTRIES(QZImagerSetSymboleEnable, QZImagerGetSymboleEnable, g_engine)
VX_ENGINE_ALL_ARG_ENTRY(QZImagerSetALLSymboleEnable, g_engine)

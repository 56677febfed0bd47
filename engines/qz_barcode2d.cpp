// QZ_Barcode2D.dll: the IT5x00 imager's engine library (imager family,
// symbologies switched one code at a time or all at once).
#include "engine.h"
#include "engine_api.h"
#include "platform/version_block.h"

VX_DEFINE_VERSION_BLOCK(1, 0, 0, 30);

namespace {
vxengine::Engine g_engine("QZ_Barcode2D.dll", vxengine::It5x00Table());
}

VX_ENGINE_COMMON_ENTRIES(QZImager, g_engine)
VX_ENGINE_TIMEOUT_ENTRIES(QZImager, g_engine)
VX_ENGINE_CODE_ENTRIES(QZImagerSetEnable, QZImagerIsEnable, g_engine)
VX_ENGINE_ALL_PAIR_ENTRIES(QZImagerSetAllEnable, QZImagerSetAllDisable, g_engine)

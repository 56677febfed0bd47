// QZ_Barcode2D_SE4500.dll: the SE4500 and SE4750 imagers' engine library
// (imager family, symbologies exchanged as the 42-word SE4500 flag record).
#include "engine.h"
#include "engine_api.h"
#include "platform/version_block.h"

VX_DEFINE_VERSION_BLOCK(1, 0, 0, 30);

namespace {
vxengine::Engine g_engine("QZ_Barcode2D_SE4500.dll", vxengine::Se4500Table());
}

VX_ENGINE_COMMON_ENTRIES(QZImager, g_engine)
VX_ENGINE_TIMEOUT_ENTRIES(QZImager, g_engine)
VX_ENGINE_RECORD_ENTRIES(QZImager, SE4500_SYMBOLOGY_FLAGS, g_engine)
VX_ENGINE_ALL_PAIR_ENTRIES(QZImagerSetSymboleAllEnable, QZImagerSetSymboleAllDisable, g_engine)

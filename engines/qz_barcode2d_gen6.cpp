// QZ_Barcode2D_GEN6.dll: the N56xx imager's engine library (imager family,
// symbologies exchanged as the 47-word GEN6 flag record).
#include "engine.h"
#include "engine_api.h"
#include "platform/version_block.h"

VX_DEFINE_VERSION_BLOCK(1, 0, 0, 30);

namespace {
vxengine::Engine g_engine("QZ_Barcode2D_GEN6.dll", vxengine::N56xxTable());
}

VX_ENGINE_COMMON_ENTRIES(QZImager, g_engine)
VX_ENGINE_TIMEOUT_ENTRIES(QZImager, g_engine)
VX_ENGINE_RECORD_ENTRIES(QZImager, GEN6_SYMBOLOGY_FLAGS, g_engine)

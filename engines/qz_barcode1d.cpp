// QZ_Barcode1D.dll: the SE955/SE965 scanner's engine library (scanner family,
// symbologies switched one code at a time or all at once).
#include "engine.h"
#include "engine_api.h"
#include "platform/version_block.h"

VX_DEFINE_VERSION_BLOCK(1, 0, 0, 30);

namespace {
vxengine::Engine g_engine("QZ_Barcode1D.dll", vxengine::Se955Table());
}

VX_ENGINE_COMMON_ENTRIES(QZScanner, g_engine)
VX_ENGINE_TIMEOUT_ENTRIES(QZScanner, g_engine)
VX_ENGINE_CODE_ENTRIES(QZScannerSetEnable, QZScannerIsEnable, g_engine)
VX_ENGINE_ALL_PAIR_ENTRIES(QZScannerSetAllEnable, QZScannerSetAllDisable, g_engine)

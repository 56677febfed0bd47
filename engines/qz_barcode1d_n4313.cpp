// QZ_Barcode1D_N4313.dll: the N4313 scanner's engine library (scanner family,
// symbologies switched one code at a time, all at once by argument).
#include "engine.h"
#include "engine_api.h"
#include "platform/version_block.h"

VX_DEFINE_VERSION_BLOCK(1, 0, 0, 30);

namespace {
vxengine::Engine g_engine("QZ_Barcode1D_N4313.dll", vxengine::N4313Table());
}

VX_ENGINE_COMMON_ENTRIES(QZScanner, g_engine)
VX_ENGINE_TIMEOUT_ENTRIES(QZScanner, g_engine)
VX_ENGINE_CODE_ENTRIES(QZScannerSetSymboleEnable, QZScannerGetSymboleEnable, g_engine)
VX_ENGINE_ALL_ARG_ENTRY(QZScannerSetALLSymboleEnable, g_engine)

// The one application object: constructed when the library is attached to a
// process, destroyed when it is detached.
#include "core/app.h"

CVX_BarcodeWrapperApp theApp;

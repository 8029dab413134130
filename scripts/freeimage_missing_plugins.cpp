// The Windows build of FreeImage is made from Debian's source, which carries
// none of the outside codec libraries. These plugins are left out of the
// library; their Init functions register nothing, so FreeImage skips them.
#include "Plugin.h"

#define TARN_EMPTY_PLUGIN(name)                                                                                        \
    void DLL_CALLCONV name(Plugin*, int) { }

TARN_EMPTY_PLUGIN(InitEXR)
TARN_EMPTY_PLUGIN(InitG3)
TARN_EMPTY_PLUGIN(InitJ2K)
TARN_EMPTY_PLUGIN(InitJP2)
TARN_EMPTY_PLUGIN(InitJPEG)
TARN_EMPTY_PLUGIN(InitJNG)
TARN_EMPTY_PLUGIN(InitMNG)
TARN_EMPTY_PLUGIN(InitJXR)
TARN_EMPTY_PLUGIN(InitPNG)
TARN_EMPTY_PLUGIN(InitRAW)
TARN_EMPTY_PLUGIN(InitTIFF)
TARN_EMPTY_PLUGIN(InitWEBP)

/*
 * C entry points for the port; each port call runs inside guarded, so a thrown exception becomes
 * the failure value.
 */
#include "Guard.h"
#include "Link.h"
#include "PTR516.h"

#include <cstring>

using namespace ptr516;

PTR516_API int GX_InitCom(int port, int baudCode)
{
    return guarded(-1, [&] { return initCom(port, baudCode); });
}

PTR516_API int GX_CloseCom(int port)
{
    return guarded(0, [&] { return closeCom(port); });
}

PTR516_API int GX_GetVer(int /*port*/, char *version)
{
    if (!version)
        return -1;
    // Copies the text with its terminating null, seven bytes in all.
    std::memcpy(version, kVersionText, sizeof kVersionText);
    return 1;
}

PTR516_API int GX_SetByteTimeOut(int milliseconds)
{
    portState().interByteMs = milliseconds;
    return 0;
}

PTR516_API int SetSleeD(int /*value*/)
{
    return 0;
}

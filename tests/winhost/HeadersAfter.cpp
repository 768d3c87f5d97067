// A host that includes the system's headers after ours: their typedefs of
// DWORD, WORD, BYTE and HRESULT repeat ours exactly, and their result codes
// take over from our constants.
#include "VantEngineTools.h"

#include <windows.h>

static_assert(sizeof(DWORD) == 4 && sizeof(HRESULT) == 4, "32-bit types");

HRESULT VantHostAfter(CVantIndexLib& lib, DWORD* pdwID)
{
    const HRESULT hr = lib.Import("C:\\game\\a.dds", pdwID);
    WORD w = 0;
    BYTE b = 0;
    return FAILED(hr) || w || b ? E_FAIL : S_OK;
}

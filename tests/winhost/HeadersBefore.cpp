// A host that includes the system's headers before ours: the types and
// result codes must be the same ones, so both sets of declarations agree.
#include <windows.h>

#include "VantEngineTools.h"

static_assert(sizeof(DWORD) == 4 && sizeof(HRESULT) == 4, "32-bit types");

HRESULT VantHostBefore(CVantIndexLib& lib, DWORD* pdwID)
{
    const HRESULT hr = lib.Import("C:\\game\\a.dds", pdwID);
    return FAILED(hr) ? E_FAIL : (hr == S_FALSE ? S_FALSE : S_OK);
}

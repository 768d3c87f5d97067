// VantContainers.h: the general containers of VantEngineTools.
//
//   - CObjPool<T, N>: block-allocating pool of fixed-size records
//     (VantObjPool.h).
#pragma once

#include "common/VantCommon.h"
#include "containers/VantObjPool.h"

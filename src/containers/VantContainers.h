// VantContainers.h: the general containers of VantEngineTools.
//
//   - CVantPointerArray: growable array of untyped pointers, packed or with
//     holes (VantPointerArray.h);
//   - CObjPool<T, N>: block-allocating pool of fixed-size records
//     (VantObjPool.h);
//   - CWendleList<T>: pooled singly linked list (VantWendleList.h), and the
//     NPC script records _Npc_Script, _Function, _Statement and _Param whose
//     lists the library exports (VantNpcRecords.h).
#pragma once

#include "common/VantCommon.h"
#include "containers/VantObjPool.h"
#include "containers/VantPointerArray.h"
#include "containers/VantWendleList.h"
#include "containers/VantNpcRecords.h"

// VantEngineTools.h: the whole interface of the library in one include.
#pragma once

#include "common/VantCommon.h"
#include "platform/VantPlatform.h"
#if __has_include("containers/VantContainers.h")
#include "containers/VantContainers.h"
#endif
#if __has_include("indexlib/VantIndexLib.h")
#include "indexlib/VantIndexLib.h"
#endif
#if __has_include("stringtable/VantStringTable.h")
#include "stringtable/VantStringTable.h"
#endif
#if __has_include("textdefs/VantTextDefs.h")
#include "textdefs/VantTextDefs.h"
#endif
#if __has_include("timing/VantTiming.h")
#include "timing/VantTiming.h"
#endif
#if __has_include("message/VantMessage.h")
#include "message/VantMessage.h"
#endif

// VantEngineTools.h: the whole interface of the library in one include.
#pragma once

#include "common/VantCommon.h"
#include "platform/VantPlatform.h"
#include "containers/VantContainers.h"
#include "indexlib/VantIndexLib.h"
#include "stringtable/VantStringTable.h"
#include "textdefs/VantTextDefs.h"
#include "timing/VantTiming.h"
#include "message/VantMessage.h"

# The installed headers, relative to src/: the umbrella header, the public
# header of each folder and the headers those include. Every other header of
# src/ is the library's own and is not installed. The API reference is built
# from the same list.
set(VANT_PUBLIC_HEADERS
  VantEngineTools.h
  VantBase.h
  common/VantCommon.h
  platform/VantPlatform.h
  containers/VantContainers.h
  containers/VantObjPool.h
  containers/VantPointerArray.h
  containers/VantWendleList.h
  containers/VantNpcRecords.h
  indexlib/VantIndexLib.h
  stringtable/VantStringTable.h
  textdefs/VantTextDefs.h
  timing/VantTiming.h
  message/VantMessage.h)

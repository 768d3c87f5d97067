// ByteData.cpp: CVantByteData, the fixed payload buffer (its typed appends
// and reads are defined in VantMessage.h).
#include "message/VantMessage.h"

static_assert(sizeof(CVantByteData) == VANT_BYTEDATA_CAPACITY + 2 * sizeof(int32_t),
              "CVantByteData is the payload, its size and its cursor, and nothing else");

CVantByteData::CVantByteData() : m_nSize(0), m_nReadPos(0) {}

CVantByteData::~CVantByteData() {}

CVantByteData& CVantByteData::operator=(const CVantByteData& other)
{
    if (this != &other) std::memcpy(m_Data, other.m_Data, sizeof m_Data);
    m_nSize = other.m_nSize;
    m_nReadPos = other.m_nReadPos;
    return *this;
}

namespace vant_message_detail {

// Names every operation defined in the header, so that the library emits
// each one and exports it under its name for hosts that bind by name.
struct ByteDataOperations {
    void (CVantByteData::*clearData)();
    int (CVantByteData::*getSize)();
    char* (CVantByteData::*getData)();
    bool (CVantByteData::*setSize)(int);
    void (CVantByteData::*addRaw)(const void*, int);
    void (CVantByteData::*addChar)(char);
    void (CVantByteData::*addBool)(bool);
    void (CVantByteData::*addShort)(short);
    void (CVantByteData::*addInt)(int);
    void (CVantByteData::*addDword)(DWORD);
    void (CVantByteData::*addFloat)(float);
    void (CVantByteData::*addString)(const char*);
    bool (CVantByteData::*getBool)();
    char (CVantByteData::*getChar)();
    short (CVantByteData::*getShort)();
    int32_t (CVantByteData::*getLong)();
    DWORD (CVantByteData::*getDword)();
    float (CVantByteData::*getFloat)();
    char* (CVantByteData::*getStr)(char*, int);
    int (CVantByteData::*get)(void*, int32_t);
};

extern const ByteDataOperations g_byteDataOperations;
const ByteDataOperations g_byteDataOperations = {
    &CVantByteData::ClearData, &CVantByteData::GetSize,  &CVantByteData::GetData,
    &CVantByteData::SetSize,   &CVantByteData::Add,      &CVantByteData::Add,
    &CVantByteData::Add,       &CVantByteData::Add,      &CVantByteData::Add,
    &CVantByteData::Add,       &CVantByteData::Add,      &CVantByteData::Add,
    &CVantByteData::GetBool,   &CVantByteData::GetChar,  &CVantByteData::GetShort,
    &CVantByteData::GetLong,   &CVantByteData::GetDWORD, &CVantByteData::GetFLOAT,
    &CVantByteData::GetStr,    &CVantByteData::Get,
};

}  // namespace vant_message_detail

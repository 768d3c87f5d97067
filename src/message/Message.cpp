// Message.cpp: CVantMessage, a payload with its peer's address and sender.
#include "message/VantMessage.h"

#include <cstring>

namespace vant_message_detail {

// Names the operations defined in the header, so that the library emits and
// exports them (see ByteData.cpp).
struct MessageOperations {
    char* (CVantMessage::*getIP)();
    int (CVantMessage::*getPort)();
    DWORD (CVantMessage::*getFromID)();
    void (CVantMessage::*setFromID)(DWORD);
};
extern const MessageOperations g_messageOperations;
const MessageOperations g_messageOperations = {&CVantMessage::GetIP, &CVantMessage::GetPort,
                                               &CVantMessage::GetFromID, &CVantMessage::SetFromID};

}  // namespace vant_message_detail

CVantMessage::CVantMessage(DWORD dwFromID) : m_szIP(), m_nPort(-1), m_dwFromID(dwFromID) {}

CVantMessage::CVantMessage(const CVantMessage& other)
    : m_ByteData(other.m_ByteData), m_nPort(other.m_nPort), m_dwFromID(other.m_dwFromID)
{
    std::memcpy(m_szIP, other.m_szIP, sizeof m_szIP);
}

CVantMessage::~CVantMessage() { Clear(); }

void CVantMessage::operator=(CVantMessage& other)
{
    // A terminated copy of the other's buffer, so that a text the host left
    // unterminated is refused rather than read past.
    char ip[VANT_MESSAGE_IP_SIZE + 1];
    std::memcpy(ip, other.m_szIP, VANT_MESSAGE_IP_SIZE);
    ip[VANT_MESSAGE_IP_SIZE] = 0;
    sprintf_ss(m_szIP, VANT_MESSAGE_IP_SIZE, "%s", ip);
    m_nPort = other.m_nPort;
    m_dwFromID = other.m_dwFromID;
    // Appended under the append rule: both payloads together above the
    // capacity append nothing. (Self-assignment doubles the payload; the two
    // ranges never overlap.)
    m_ByteData.Add(other.m_ByteData.GetData(), other.m_ByteData.GetSize());
}

void CVantMessage::Clear()
{
    std::memset(m_szIP, 0, sizeof m_szIP);
    m_nPort = -1;
    m_dwFromID = VANT_NONE;
    m_ByteData.ClearData();
}

// IndexLibMessages.cpp: the index library's message boxes.
//
// Every message is formatted into a 512-byte buffer, cut to fit, and shown
// through the host's handler with no owner window; the caller goes on only
// when the handler has answered.
#include <cstdarg>
#include <cstdio>

#include "indexlib/IndexLibInternal.h"
#include "platform/PlatUi.h"
#include "platform/VantPlatform.h"

namespace {

struct BoxKind {
    const char* caption;
    unsigned int style;
};

BoxKind KindOf(IdxLibBox kind)
{
    switch (kind) {
    case IdxLibBox::Error: return {"ERROR", VANT_MB_OK | VANT_MB_ICONERROR};
    case IdxLibBox::OverwriteQuestion: return {"?", VANT_MB_YESNO};
    case IdxLibBox::Notice: return {"Warning!", VANT_MB_OK};
    case IdxLibBox::OverwriteWarning: return {"Warning!", VANT_MB_YESNO};
    case IdxLibBox::WriteWarning: return {"WARNING", VANT_MB_OK | VANT_MB_ICONWARNING};
    }
    return {"ERROR", VANT_MB_OK | VANT_MB_ICONERROR};
}

int ShowV(IdxLibBox kind, const char* szFormat, va_list args)
{
    char text[IDXLIB_MESSAGE_SIZE];
    int n = std::vsnprintf(text, sizeof text, szFormat ? szFormat : "", args);
    if (n < 0) text[0] = 0;  // vsnprintf cuts to fit; a format error shows nothing
    BoxKind k = KindOf(kind);
    return Plat_MessageBox(text, k.caption, k.style);
}

}  // namespace

int IdxLib_MessageBox(IdxLibBox kind, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    int answer = ShowV(kind, szFormat, args);
    va_end(args);
    return answer;
}

bool IdxLib_AskYes(IdxLibBox kind, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    int answer = ShowV(kind, szFormat, args);
    va_end(args);
    return answer == VANT_IDYES;
}

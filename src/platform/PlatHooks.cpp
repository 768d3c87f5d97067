// PlatHooks.cpp: the host-replaceable sources and their defaults.
#include "platform/PlatTime.h"
#include "platform/PlatUi.h"
#include "platform/VantPlatform.h"

namespace {

// Routes message boxes, debug text, the local date and the clock through function pointers that
// the host can replace. Each setter stores a function with its user pointer, and the matching
// Plat_ call passes that pointer back as an argument. Until a host sets one, and again after it
// passes null, the system's own version is used.
int DefaultMessageBox(void*, const char* text, const char* caption, unsigned int style)
{
    return Plat_SystemMessageBox(text, caption, style);
}

void DefaultDebugOutput(void*, const char* text) { Plat_SystemDebugOutput(text); }

VantLocalDate DefaultLocalDate(void*) { return Plat_SystemLocalDate(); }

struct Hooks {
    VantMessageBoxFn messageBox = DefaultMessageBox;
    void* messageBoxUser = nullptr;
    VantDebugOutputFn debugOutput = DefaultDebugOutput;
    void* debugOutputUser = nullptr;
    VantLocalDateFn localDate = DefaultLocalDate;
    void* localDateUser = nullptr;
    VantTimeSourceFn timeSource = nullptr;  // null: the monotonic clock
    void* timeSourceUser = nullptr;
};

// Built on first use, so a setter works even when called from another file's static initialiser.
// No lock guards the fields: install handlers before other threads use them.
Hooks& TheHooks()
{
    static Hooks hooks;
    return hooks;
}

}  // namespace

void Vant_SetMessageBoxHandler(VantMessageBoxFn fn, void* user)
{
    TheHooks().messageBox = fn ? fn : DefaultMessageBox;
    // The user pointer is dropped along with the handler, so no stale host pointer stays behind.
    TheHooks().messageBoxUser = fn ? user : nullptr;
}

void Vant_SetDebugOutputHandler(VantDebugOutputFn fn, void* user)
{
    TheHooks().debugOutput = fn ? fn : DefaultDebugOutput;
    TheHooks().debugOutputUser = fn ? user : nullptr;
}

void Vant_SetLocalDateSource(VantLocalDateFn fn, void* user)
{
    TheHooks().localDate = fn ? fn : DefaultLocalDate;
    TheHooks().localDateUser = fn ? user : nullptr;
}

void Vant_SetAbsoluteTimeSource(VantTimeSourceFn fn, void* user)
{
    TheHooks().timeSource = fn;
    TheHooks().timeSourceUser = fn ? user : nullptr;
}

int Plat_MessageBox(const char* szText, const char* szCaption, unsigned int uStyle)
{
    const Hooks& h = TheHooks();
    return h.messageBox(h.messageBoxUser, szText, szCaption, uStyle);
}

void Plat_DebugOutput(const char* szText)
{
    const Hooks& h = TheHooks();
    h.debugOutput(h.debugOutputUser, szText);
}

VantLocalDate Plat_LocalDate()
{
    const Hooks& h = TheHooks();
    return h.localDate(h.localDateUser);
}

double Plat_AbsoluteTime()
{
    const Hooks& h = TheHooks();
    return h.timeSource ? h.timeSource(h.timeSourceUser) : Plat_MonotonicSeconds();
}

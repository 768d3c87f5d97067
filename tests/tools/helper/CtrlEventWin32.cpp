// vant_ctrl_event PID EVENT: sends a console control event (0 Ctrl-C,
// 1 Ctrl-Break) to the processes on the console of process PID, from a
// process of its own, so that the test that asks keeps its own console as
// it was. Exits 0 when sent, else with the system's error code.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) return ERROR_BAD_ARGUMENTS;
    const DWORD pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    const DWORD event = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    FreeConsole();
    if (!AttachConsole(pid)) return static_cast<int>(GetLastError());
    SetConsoleCtrlHandler(nullptr, TRUE);  // the event is not for this process
    if (!GenerateConsoleCtrlEvent(event, 0)) return static_cast<int>(GetLastError());
    return 0;
}

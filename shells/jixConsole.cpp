/*
 * jixConsole.cpp --
 *
 *	jixcon, the console shell: it prepares the argument vector (on
 *	Windows from the process's command line, with the program's own path
 *	first) and hands control to the core's main loop, which loads the
 *	script library through ShellAppInit.
 */

#include "jix.h"
#include "jixCmdLine.h"
#include "jixLineEdit.h"

#include <locale.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

int ShellAppInit(Jix_Interp *interp) {
    /* On a terminal the main loop reads lines through the editor. */
    JixInstallLineEditor(interp);
    /* The precompiled-bytecode loader joins here once it exists. */
    return Jix_Init(interp) == JIX_OK ? JIX_OK : JIX_ERROR;
}

#ifdef _WIN32
void SplitCommandLine(int *argcPtr, char ***argvPtr) {
    JixSplitCommandLine(GetCommandLineA(), argcPtr, argvPtr);
}
#endif

} // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
    JixWinInit(GetModuleHandleA(nullptr));
    setlocale(LC_ALL, "C");
    SplitCommandLine(&argc, &argv);
    /* The program's own path replaces the first argument. */
    char programPath[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, programPath, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        for (char *p = programPath; *p != '\0'; p++) {
            if (*p == '\\') {
                *p = '/';
            }
        }
        argv[0] = programPath;
        if (argc == 0) {
            argc = 1;
            argv[1] = nullptr;
        }
    }
#else
    setlocale(LC_ALL, "C");
#endif
    Jix_Main(argc, argv, ShellAppInit);
    /*
     * A script redefined `exit` and the input ended. Ending the process
     * the way `exit` would flushes what the channels still hold, and a
     * failure to write it makes the status a failure.
     */
    Jix_Exit(0);
    return 0;
}

/*
 * jixConsole.cpp --
 *
 *	jixcon, the console shell: it prepares the argument vector (on
 *	Windows from the process's command line, with the program's own path
 *	first) and hands control to the core's main loop, which loads the
 *	script library through ShellAppInit.
 */

#include "jix.h"

#include <locale.h>

#ifdef _WIN32
#include <ctype.h>
#include <string.h>
#include <windows.h>
#endif

namespace {

int ShellAppInit(Jix_Interp *interp) {
    /* The precompiled-bytecode loader joins here once it exists. */
    return Jix_Init(interp) == JIX_OK ? JIX_OK : JIX_ERROR;
}

#ifdef _WIN32

/*
 * One block holds the pointer array and the strings. The estimate counts
 * runs of white space, so every argument has a slot and its text fits in
 * the copy of the command line.
 */
void SplitCommandLine(int *argcPtr, char ***argvPtr) {
    const char *cmdLine = GetCommandLineA();
    int size = 2;
    for (const char *p = cmdLine; *p != '\0'; p++) {
        if (isspace(static_cast<unsigned char>(*p))) {
            size++;
            while (isspace(static_cast<unsigned char>(*p))) {
                p++;
            }
            if (*p == '\0') {
                break;
            }
        }
    }
    unsigned int bytes = static_cast<unsigned int>(
        size * sizeof(char *) + strlen(cmdLine) + 1);
    char **argv = reinterpret_cast<char **>(Jix_Alloc(bytes));
    char *out = reinterpret_cast<char *>(argv + size);
    const char *p = cmdLine;
    int argc = 0;
    for (; argc < size - 1; argc++) {
        while (isspace(static_cast<unsigned char>(*p))) {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        argv[argc] = out;
        bool inQuote = false;
        for (;;) {
            int slashes = 0;
            while (*p == '\\') {
                slashes++;
                p++;
            }
            if (*p == '"') {
                for (int i = 0; i < slashes / 2; i++) {
                    *out++ = '\\';
                }
                if (slashes & 1) {
                    *out++ = *p++;
                    continue;
                }
                if (inQuote && p[1] == '"') {
                    *out++ = '"';
                    p += 2;
                    continue;
                }
                inQuote = !inQuote;
                p++;
                continue;
            }
            for (int i = 0; i < slashes; i++) {
                *out++ = '\\';
            }
            if (*p == '\0' ||
                (!inQuote && isspace(static_cast<unsigned char>(*p)))) {
                break;
            }
            *out++ = *p++;
        }
        *out++ = '\0';
    }
    argv[argc] = nullptr;
    *argcPtr = argc;
    *argvPtr = argv;
}

#endif

} // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
    JixWinInit(GetModuleHandleA(nullptr));
    setlocale(LC_ALL, "C");
    SplitCommandLine(&argc, &argv);
    char programPath[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, programPath, MAX_PATH);
    if (argc > 0 && length > 0 && length < MAX_PATH) {
        for (char *p = programPath; *p != '\0'; p++) {
            if (*p == '\\') {
                *p = '/';
            }
        }
        argv[0] = programPath;
    }
#else
    setlocale(LC_ALL, "C");
#endif
    Jix_Main(argc, argv, ShellAppInit);
    return 0;
}

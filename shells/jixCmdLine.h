/*
 * jixCmdLine.h --
 *
 *	Splitting a Windows command line into an argument vector, the way
 *	the C runtime of that system does: white space separates arguments
 *	outside double quotes; 2n backslashes before a quote give n
 *	backslashes and a delimiting quote, 2n+1 give n and a literal quote;
 *	other backslashes are kept; inside quotes "" is one literal quote.
 *	Header-only so that the shells and the tests share one copy.
 */

#ifndef JIX_CMDLINE_H
#define JIX_CMDLINE_H

#include "jix.h"

#include <ctype.h>
#include <string.h>

/*
 * One block holds the pointer array and then the strings; it lives for
 * the whole process. The slot estimate counts runs of white space, so
 * every argument gets a slot and the texts fit in a copy of the line.
 */
static inline void JixSplitCommandLine(const char *cmdLine, int *argcPtr,
                                       char ***argvPtr) {
    int size = 2;
    for (const char *p = cmdLine; *p != '\0'; p++) {
        if (isspace((unsigned char)*p)) {
            size++;
            while (isspace((unsigned char)*p)) {
                p++;
            }
            if (*p == '\0') {
                break;
            }
        }
    }
    unsigned int bytes =
        (unsigned int)(size * sizeof(char *) + strlen(cmdLine) + 1);
    char **argv = (char **)Jix_Alloc(bytes);
    char *out = (char *)(argv + size);
    const char *p = cmdLine;
    int argc = 0;
    for (; argc < size - 1; argc++) {
        while (isspace((unsigned char)*p)) {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        argv[argc] = out;
        int inQuote = 0;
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
                } else if (inQuote && p[1] == '"') {
                    *out++ = '"';
                    p += 2;
                } else {
                    inQuote = !inQuote;
                    p++;
                }
                continue;
            }
            for (int i = 0; i < slashes; i++) {
                *out++ = '\\';
            }
            if (*p == '\0' || (!inQuote && isspace((unsigned char)*p))) {
                break;
            }
            *out++ = *p++;
        }
        *out++ = '\0';
    }
    argv[argc] = NULL;
    *argcPtr = argc;
    *argvPtr = argv;
}

#endif /* JIX_CMDLINE_H */

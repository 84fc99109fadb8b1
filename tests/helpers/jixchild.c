/*
 * jixchild.c --
 *
 *	The child program of the process tests, the same on both builds. The
 *	first argument chooses what it does:
 *	  args WORD ...   prints each word on a line of its own, exactly as
 *	                  the program received it
 *	  echo WORD ...   prints the words separated by spaces
 *	  cat             copies standard input to standard output
 *	  err TEXT        writes TEXT and a newline to standard error
 *	  exit CODE       ends with that exit code
 *	  die             ends itself abnormally (a signal where there are
 *	                  signals), without output
 *	  where           prints the name of the directory it was started from
 *	  hostname        prints the host's name as the system gives it
 */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

static void Where(void) {
    char path[4096];
#ifdef _WIN32
    DWORD n = GetModuleFileNameA(NULL, path, sizeof(path) - 1);
#else
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
#endif
    if (n <= 0) {
        exit(2);
    }
    path[n] = '\0';
    char *end = strrchr(path, '/');
    char *bs = strrchr(path, '\\');
    if (bs != NULL && (end == NULL || bs > end)) {
        end = bs;
    }
    if (end == NULL) {
        exit(2);
    }
    *end = '\0';
    char *dir = strrchr(path, '/');
    bs = strrchr(path, '\\');
    if (bs != NULL && (dir == NULL || bs > dir)) {
        dir = bs;
    }
    printf("%s\n", dir != NULL ? dir + 1 : path);
}

static void HostName(void) {
    char name[256];
#ifdef _WIN32
    DWORD n = sizeof(name);
    if (!GetComputerNameExA(ComputerNameDnsHostname, name, &n)) {
        exit(2);
    }
#else
    if (gethostname(name, sizeof(name)) != 0) {
        exit(2);
    }
    name[sizeof(name) - 1] = '\0';
#endif
    printf("%s\n", name);
}

int main(int argc, char **argv) {
#ifdef _WIN32
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
#endif
    if (argc < 2) {
        return 2;
    }
    const char *mode = argv[1];
    if (strcmp(mode, "args") == 0) {
        for (int i = 2; i < argc; i++) {
            printf("%s\n", argv[i]);
        }
    } else if (strcmp(mode, "echo") == 0) {
        for (int i = 2; i < argc; i++) {
            printf(i > 2 ? " %s" : "%s", argv[i]);
        }
        printf("\n");
    } else if (strcmp(mode, "cat") == 0) {
        /* Line by line, so that a conversation over pipes can go on. */
        int c;
        while ((c = getchar()) != EOF) {
            putchar(c);
            if (c == '\n') {
                fflush(stdout);
            }
        }
    } else if (strcmp(mode, "err") == 0 && argc > 2) {
        fprintf(stderr, "%s\n", argv[2]);
    } else if (strcmp(mode, "exit") == 0 && argc > 2) {
        return atoi(argv[2]);
    } else if (strcmp(mode, "die") == 0) {
        fflush(stdout);
#ifdef _WIN32
        TerminateProcess(GetCurrentProcess(), 9);
#else
        signal(SIGTERM, SIG_DFL);
        raise(SIGTERM);
#endif
        return 2;
    } else if (strcmp(mode, "where") == 0) {
        Where();
    } else if (strcmp(mode, "hostname") == 0) {
        HostName();
    } else {
        return 2;
    }
    return 0;
}

/*
 * jixWinProcess.cpp --
 *
 *	Child processes on Windows: the files a pipeline joins its children
 *	with (handles, made inheritable only in the copies a child gets),
 *	finding the program and telling what kind it is, building a command
 *	line from which the child's C runtime recovers exactly the words
 *	given, starting the child with CreateProcess, and the process list
 *	through which the process handles that serve as pids are waited for.
 *
 *	A child inherits every inheritable handle open at the moment it is
 *	created, and a pipe's write end held by an unrelated child keeps the
 *	reader of that pipe from ever seeing the end. So the layer makes
 *	every handle non-inheritable; a child gets inheritable copies of its
 *	three standard handles, made just before CreateProcess and closed
 *	just after, and where the system can name them (a handle list in the
 *	extended start-up information) it inherits those three alone, so
 *	that not even a handle another thread of the host made inheritable
 *	meanwhile gets through.
 *
 *	Three rules keep outside words from changing what runs:
 *	  - every word is quoted on the command line, so a child never splits
 *	    or joins words differently from what the script gave;
 *	  - a batch file runs through the command interpreter, which would
 *	    act on & | < > ^ % and quotes even inside quoted words: a word
 *	    holding one of them is refused;
 *	  - a bare program name is looked for in the program's directory, the
 *	    system directories and PATH before the current directory.
 */

#include "jixWinInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#include <stdio.h>
#include <string.h>

struct JixpFile_ {
    HANDLE handle;
    bool tempFile;
};

namespace {

enum AppKind { kAppNone = 0, kAppDos = 1, kAppWin16 = 2, kAppWin32 = 3, kAppBatch = 4 };

struct ProcInfo {
    HANDLE handle;
    DWORD id;
    ProcInfo *nextPtr;
};

ProcInfo *procList = nullptr;

JixpFile Wrap(HANDLE handle, bool tempFile = false) {
    JixpFile file = reinterpret_cast<JixpFile>(Jix_Alloc(sizeof(JixpFile_)));
    file->handle = handle;
    file->tempFile = tempFile;
    return file;
}

void SetWinErrno() { JixWinConvertError(GetLastError()); }

/* Names for the ANSI calls: the system encoding. */
class SysName {
  public:
    explicit SysName(const char *utf) {
        Jix_UtfToExternalDString(nullptr, utf, -1, &ds_);
    }
    ~SysName() { Jix_DStringFree(&ds_); }
    SysName(const SysName &) = delete;
    SysName &operator=(const SysName &) = delete;
    const char *get() { return Jix_DStringValue(&ds_); }

  private:
    Jix_DString ds_;
};

/* ------------------------------------------------------------------------
 * Finding the program.
 */

bool HasDirectory(const char *name) {
    return strpbrk(name, "/\\:") != nullptr;
}

/* Where a bare name is looked for: never the current directory first. */
void SearchPathFor(Jix_DString *pathPtr) {
    char buf[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        buf[n] = '\0';
        char *slash = strrchr(buf, '\\');
        if (slash != nullptr) {
            *slash = '\0';
            Jix_DStringAppend(pathPtr, buf, -1);
            Jix_DStringAppend(pathPtr, ";", 1);
        }
    }
    n = GetSystemDirectoryA(buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        Jix_DStringAppend(pathPtr, buf, static_cast<int>(n));
        Jix_DStringAppend(pathPtr, ";", 1);
    }
    n = GetWindowsDirectoryA(buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        Jix_DStringAppend(pathPtr, buf, static_cast<int>(n));
        Jix_DStringAppend(pathPtr, ";", 1);
    }
    DWORD len = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (len > 0) {
        char *env = Jix_Alloc(len + 1);
        DWORD got = GetEnvironmentVariableA("PATH", env, len + 1);
        if (got > 0 && got <= len) {
            Jix_DStringAppend(pathPtr, env, static_cast<int>(got));
            Jix_DStringAppend(pathPtr, ";", 1);
        }
        Jix_Free(env);
    }
    Jix_DStringAppend(pathPtr, ".", 1);
}

AppKind KindOfFile(const char *fullPath, const char *ext) {
    HANDLE h = CreateFileA(fullPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return kAppNone;
    }
    unsigned char header[64];
    DWORD got = 0;
    AppKind kind = kAppNone;
    if (!ReadFile(h, header, sizeof(header), &got, nullptr) || got < sizeof(header) ||
        header[0] != 'M' || header[1] != 'Z') {
        kind = strcmp(ext, ".com") == 0 ? kAppDos : kAppNone;
    } else if ((header[24] | (header[25] << 8)) != 0x40) {
        kind = kAppDos;
    } else {
        DWORD offset = header[60] | (header[61] << 8) | (header[62] << 16) |
                       (static_cast<DWORD>(header[63]) << 24);
        char sig[2] = {0, 0};
        if (SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN) !=
                INVALID_SET_FILE_POINTER &&
            ReadFile(h, sig, 2, &got, nullptr) && got == 2) {
            kind = (sig[0] == 'P' && sig[1] == 'E')   ? kAppWin32
                   : (sig[0] == 'N' && sig[1] == 'E') ? kAppWin16
                                                      : kAppDos;
        } else {
            kind = kAppDos;
        }
    }
    CloseHandle(h);
    return kind;
}

bool EndsWithNoCase(const char *s, const char *tail) {
    size_t n = strlen(s), m = strlen(tail);
    return n >= m && _stricmp(s + n - m, tail) == 0;
}

/* The kind of program and its full path (system encoding). */
AppKind FindProgram(const char *name, char *fullPath) {
    static const char *const extensions[] = {"", ".com", ".exe", ".bat"};
    SysName sysName(name);
    Jix_DString search;
    Jix_DStringInit(&search);
    if (!HasDirectory(name)) {
        SearchPathFor(&search);
    }
    const char *searchPath = HasDirectory(name) ? nullptr : Jix_DStringValue(&search);
    AppKind kind = kAppNone;
    for (const char *ext : extensions) {
        Jix_DString candidate;
        Jix_DStringInit(&candidate);
        Jix_DStringAppend(&candidate, sysName.get(), -1);
        Jix_DStringAppend(&candidate, ext, -1);
        char *filePart;
        DWORD n = SearchPathA(searchPath, Jix_DStringValue(&candidate), nullptr,
                              MAX_PATH, fullPath, &filePart);
        Jix_DStringFree(&candidate);
        if (n == 0 || n >= MAX_PATH) {
            continue;
        }
        DWORD attr = GetFileAttributesA(fullPath);
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        if (EndsWithNoCase(fullPath, ".bat") || EndsWithNoCase(fullPath, ".cmd")) {
            kind = kAppBatch;
            break;
        }
        const char *dot = strrchr(fullPath, '.');
        kind = KindOfFile(fullPath, dot != nullptr ? dot : "");
        if (kind != kAppNone) {
            break;
        }
    }
    Jix_DStringFree(&search);
    if (kind == kAppNone) {
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return kind;
}

/* ------------------------------------------------------------------------
 * The command line.
 */

/*
 * One word in double quotes, as the C runtime splits a command line:
 * backslashes are literal unless a quote follows them, so a run of them
 * before a quote (an embedded one, or the closing one) is doubled.
 */
void AppendQuoted(Jix_DString *dsPtr, const char *word) {
    Jix_DStringAppend(dsPtr, "\"", 1);
    int slashes = 0;
    for (const char *p = word; *p != '\0'; p++) {
        if (*p == '\\') {
            slashes++;
            continue;
        }
        if (*p == '"') {
            slashes = slashes * 2 + 1;
        }
        for (; slashes > 0; slashes--) {
            Jix_DStringAppend(dsPtr, "\\", 1);
        }
        Jix_DStringAppend(dsPtr, p, 1);
    }
    for (slashes *= 2; slashes > 0; slashes--) {
        Jix_DStringAppend(dsPtr, "\\", 1);
    }
    Jix_DStringAppend(dsPtr, "\"", 1);
}

/* The characters on which the command interpreter acts inside quotes too. */
const char *UnsafeForInterpreter(int argc, const char **argv) {
    for (int i = 1; i < argc; i++) {
        if (strpbrk(argv[i], "&|<>^%\"\r\n") != nullptr) {
            return argv[i];
        }
    }
    return nullptr;
}

void BuildCommandLine(Jix_DString *linePtr, AppKind kind, const char *fullPath,
                      int argc, const char **argv) {
    Jix_DString words;
    Jix_DStringInit(&words);
    AppendQuoted(&words, fullPath);
    for (int i = 1; i < argc; i++) {
        Jix_DStringAppend(&words, " ", 1);
        SysName arg(argv[i]);
        AppendQuoted(&words, arg.get());
    }
    if (kind == kAppBatch) {
        /* /s: the interpreter drops exactly the outer pair of quotes. */
        char sysDir[MAX_PATH + 1];
        UINT n = GetSystemDirectoryA(sysDir, MAX_PATH);
        Jix_DStringAppend(linePtr, "\"", 1);
        Jix_DStringAppend(linePtr, sysDir, static_cast<int>(n));
        Jix_DStringAppend(linePtr, "\\cmd.exe\" /s /c \"", -1);
        Jix_DStringAppend(linePtr, Jix_DStringValue(&words), -1);
        Jix_DStringAppend(linePtr, "\"", 1);
    } else {
        Jix_DStringAppend(linePtr, Jix_DStringValue(&words), -1);
    }
    Jix_DStringFree(&words);
}

/* ------------------------------------------------------------------------
 * Standard handles of the child: inheritable copies, closed afterwards.
 */

class ChildHandles {
  public:
    ~ChildHandles() {
        for (HANDLE h : handles_) {
            if (h != nullptr && h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
            }
        }
    }
    HANDLE handles_[3] = {nullptr, nullptr, nullptr};
};

bool Duplicate(HANDLE from, HANDLE *toPtr) {
    HANDLE self = GetCurrentProcess();
    return DuplicateHandle(self, from, self, toPtr, 0, TRUE, DUPLICATE_SAME_ACCESS) != 0;
}

HANDLE OpenNul(DWORD access) {
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    return CreateFileA("NUL:", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       OPEN_EXISTING, 0, nullptr);
}

bool SetUpHandles(Jix_Interp *interp, JixpFile files[3], ChildHandles *chPtr) {
    static const char *const what[] = {"input", "output", "error"};
    for (int i = 0; i < 3; i++) {
        HANDLE *hPtr = &chPtr->handles_[i];
        bool ok;
        if (files[i] != nullptr) {
            ok = Duplicate(files[i]->handle, hPtr);
        } else if (i == 0) {
            /* No input: a pipe already closed at the other end. */
            HANDLE r, w;
            ok = CreatePipe(&r, &w, nullptr, 0) && Duplicate(r, hPtr);
            CloseHandle(r);
            CloseHandle(w);
        } else {
            *hPtr = OpenNul(GENERIC_WRITE);
            ok = *hPtr != INVALID_HANDLE_VALUE;
        }
        if (!ok) {
            SetWinErrno();
            Jix_AppendResult(interp, "couldn't duplicate ", what[i], " handle: ",
                             Jix_PosixError(interp), nullptr);
            return false;
        }
    }
    return true;
}

/*
 * Limits what a child inherits to its standard handles, where the system
 * offers handle lists (looked up at run time: older systems lack them).
 * Unavailable or failed, the child simply inherits as before.
 */
class InheritOnly {
  public:
    InheritOnly(const HANDLE handles[3]) {
        const Procs &procs = Lookup();
        SIZE_T size = 0;
        if (procs.init == nullptr) {
            return;
        }
        procs.init(nullptr, 1, 0, &size);
        list_ = Jix_Alloc(static_cast<unsigned>(size));
        memcpy(handles_, handles, sizeof(handles_));
        if (!procs.init(list_, 1, 0, &size)) {
            Jix_Free(list_);
            list_ = nullptr;
            return;
        }
        initialised_ = true;
        if (!procs.update(list_, 0, kHandleListAttribute, handles_,
                          sizeof(handles_), nullptr, nullptr)) {
            Release();
        }
    }
    ~InheritOnly() { Release(); }
    InheritOnly(const InheritOnly &) = delete;
    InheritOnly &operator=(const InheritOnly &) = delete;

    /* The attribute list for the extended start-up information, or null. */
    void *List() const { return list_; }

  private:
    /* The values of PROC_THREAD_ATTRIBUTE_HANDLE_LIST and
     * EXTENDED_STARTUPINFO_PRESENT, which the headers hide from the
     * oldest systems this layer builds for. */
    static constexpr DWORD_PTR kHandleListAttribute = 0x00020002;

    struct Procs {
        BOOL(WINAPI *init)(void *list, DWORD count, DWORD flags, SIZE_T *sizePtr);
        BOOL(WINAPI *update)(void *list, DWORD flags, DWORD_PTR attribute,
                             void *value, SIZE_T size, void *previous,
                             SIZE_T *returnSize);
        void(WINAPI *remove)(void *list);
    };

    static const Procs &Lookup() {
        static const Procs procs = [] {
            Procs p = {nullptr, nullptr, nullptr};
            HMODULE kernel = GetModuleHandleA("kernel32.dll");
            if (kernel == nullptr) {
                return p;
            }
            auto find = [kernel](const char *name) {
                return reinterpret_cast<void (*)()>(GetProcAddress(kernel, name));
            };
            p.init = reinterpret_cast<decltype(p.init)>(
                find("InitializeProcThreadAttributeList"));
            p.update = reinterpret_cast<decltype(p.update)>(
                find("UpdateProcThreadAttribute"));
            p.remove = reinterpret_cast<decltype(p.remove)>(
                find("DeleteProcThreadAttributeList"));
            if (p.init == nullptr || p.update == nullptr || p.remove == nullptr) {
                p.init = nullptr;
            }
            return p;
        }();
        return procs;
    }

    void Release() {
        if (initialised_) {
            Lookup().remove(list_);
            initialised_ = false;
        }
        Jix_Free(list_);
        list_ = nullptr;
    }

    char *list_ = nullptr;
    bool initialised_ = false;
    HANDLE handles_[3]; /* the list points here until the child is made */
};

/* STARTUPINFOEXA, spelled out for the same reason. */
struct StartupInfoEx {
    STARTUPINFOA startupInfo;
    void *attributeList;
};
constexpr DWORD kExtendedStartupInfo = 0x00080000;

bool HasConsole() {
    HANDLE h = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(h);
    return true;
}

void CouldntExecute(Jix_Interp *interp, const char *name) {
    Jix_AppendResult(interp, "couldn't execute \"", name, "\": ",
                     Jix_PosixError(interp), nullptr);
}

void ProcExitHandler(ClientData) {
    while (procList != nullptr) {
        ProcInfo *p = procList;
        procList = p->nextPtr;
        CloseHandle(p->handle);
        Jix_Free(reinterpret_cast<char *>(p));
    }
}

} // namespace

extern "C" {

void JixWinAddProcess(HANDLE handle, DWORD id) {
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        Jix_CreateExitHandler(ProcExitHandler, nullptr);
    }
    ProcInfo *p = reinterpret_cast<ProcInfo *>(Jix_Alloc(sizeof(ProcInfo)));
    p->handle = handle;
    p->id = id;
    p->nextPtr = procList;
    procList = p;
}

JixpFile JixpOpenFile(const char *path, int mode) {
    static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE,
                                   GENERIC_READ | GENERIC_WRITE};
    if ((mode & JIX_O_ACCMODE) > JIX_O_RDWR) {
        Jix_SetErrno(JIX_EINVAL);
        return nullptr;
    }
    DWORD disposition = OPEN_EXISTING;
    bool create = mode & JIX_O_CREAT;
    if (create && (mode & JIX_O_EXCL)) {
        disposition = CREATE_NEW;
    } else if (create && (mode & JIX_O_TRUNC)) {
        disposition = CREATE_ALWAYS;
    } else if (create) {
        disposition = OPEN_ALWAYS;
    } else if (mode & JIX_O_TRUNC) {
        disposition = TRUNCATE_EXISTING;
    }
    SysName name(path);
    HANDLE h = CreateFileA(name.get(), access[mode & JIX_O_ACCMODE],
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetWinErrno();
        return nullptr;
    }
    /* Written only: ">>" appends. */
    if ((mode & JIX_O_ACCMODE) == JIX_O_WRONLY) {
        SetFilePointer(h, 0, nullptr, FILE_END);
    }
    return Wrap(h);
}

JixpFile JixpCreateTempFile(const char *contents) {
    char dir[MAX_PATH + 1], name[MAX_PATH + 1];
    DWORD n = GetTempPathA(MAX_PATH, dir);
    if (n == 0 || n >= MAX_PATH) {
        strcpy(dir, ".");
    }
    if (GetTempFileNameA(dir, "JIX", 0, name) == 0) {
        SetWinErrno();
        return nullptr;
    }
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                           nullptr);
    /*
     * The name goes now, the file with its last handle: no child can keep
     * a name in use that a later pipeline's temporary file might get.
     */
    DWORD err = GetLastError();
    DeleteFileA(name);
    if (h == INVALID_HANDLE_VALUE) {
        SetLastError(err);
        SetWinErrno();
        return nullptr;
    }
    for (const char *p = contents; p != nullptr && *p != '\0';) {
        const char *nl = strchr(p, '\n');
        DWORD len = static_cast<DWORD>(nl != nullptr ? nl - p : strlen(p));
        DWORD written;
        bool ok = WriteFile(h, p, len, &written, nullptr) && written == len;
        if (ok && nl != nullptr) {
            ok = WriteFile(h, "\r\n", 2, &written, nullptr) && written == 2;
        }
        if (!ok) {
            SetWinErrno();
            CloseHandle(h);
            return nullptr;
        }
        p = nl != nullptr ? nl + 1 : p + len;
    }
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    return Wrap(h, true);
}

int JixpCreatePipe(JixpFile *readPtr, JixpFile *writePtr) {
    HANDLE r, w;
    if (!CreatePipe(&r, &w, nullptr, 0)) {
        SetWinErrno();
        return -1;
    }
    *readPtr = Wrap(r);
    *writePtr = Wrap(w);
    return 0;
}

int JixpCloseFile(JixpFile file) {
    int result = 0;
    bool keep = JixInExit() && (file->handle == GetStdHandle(STD_INPUT_HANDLE) ||
                                file->handle == GetStdHandle(STD_OUTPUT_HANDLE) ||
                                file->handle == GetStdHandle(STD_ERROR_HANDLE));
    if (!keep && !CloseHandle(file->handle)) {
        SetWinErrno();
        result = -1;
    }
    Jix_Free(reinterpret_cast<char *>(file));
    return result;
}

JixpFile JixpMakeFile(Jix_Channel chan, int direction) {
    ClientData handle;
    if (Jix_GetChannelHandle(chan, direction, &handle) != JIX_OK) {
        return nullptr;
    }
    return Wrap(static_cast<HANDLE>(handle));
}

void JixpReleaseFile(JixpFile file) { Jix_Free(reinterpret_cast<char *>(file)); }

Jix_Channel JixpFileChannel(JixpFile file) {
    char channelName[32];
    Jix_Channel chan =
        JixWinOpenFileChannel(file->handle, channelName, JIX_READABLE, 0);
    if (chan == nullptr) {
        CloseHandle(file->handle);
    }
    Jix_Free(reinterpret_cast<char *>(file));
    return chan;
}

int JixpCreateProcess(Jix_Interp *interp, int argc, const char **argv,
                      JixpFile inputFile, JixpFile outputFile,
                      JixpFile errorFile, Jix_Pid *pidPtr) {
    char fullPath[MAX_PATH + 1];
    AppKind kind = FindProgram(argv[0], fullPath);
    if (kind == kAppNone) {
        SetWinErrno();
        CouldntExecute(interp, argv[0]);
        return JIX_ERROR;
    }
    if (kind == kAppBatch) {
        const char *bad = UnsafeForInterpreter(argc, argv);
        if (bad != nullptr) {
            Jix_AppendResult(interp, "couldn't execute \"", argv[0],
                             "\": argument \"", bad,
                             "\" holds a character the command interpreter "
                             "would act on",
                             nullptr);
            return JIX_ERROR;
        }
    }
    if (kind == kAppDos || kind == kAppWin16) {
        char shortPath[MAX_PATH + 1];
        DWORD n = GetShortPathNameA(fullPath, shortPath, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            strcpy(fullPath, shortPath);
        }
    }
    JixpFile files[3] = {inputFile, outputFile, errorFile};
    ChildHandles child;
    if (!SetUpHandles(interp, files, &child)) {
        return JIX_ERROR;
    }
    bool console = HasConsole();
    DWORD flags = console ? 0 : DETACHED_PROCESS;
    StartupInfoEx six;
    memset(&six, 0, sizeof(six));
    STARTUPINFOA &si = six.startupInfo;
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child.handles_[0];
    si.hStdOutput = child.handles_[1];
    si.hStdError = child.handles_[2];
    bool interpreted = kind == kAppDos || kind == kAppBatch;
    if (interpreted && !console) {
        /* A console of its own that never shows. */
        flags = CREATE_NO_WINDOW;
    }
    Jix_DString line;
    Jix_DStringInit(&line);
    if (kind == kAppDos && !console) {
        Jix_DStringAppend(&line, "cmd.exe /c ", -1);
    }
    BuildCommandLine(&line, kind, fullPath, argc, argv);
    InheritOnly inheritOnly(child.handles_);
    if (inheritOnly.List() != nullptr) {
        si.cb = sizeof(six);
        six.attributeList = inheritOnly.List();
        flags |= kExtendedStartupInfo;
    }
    PROCESS_INFORMATION pi;
    BOOL ok = CreateProcessA(nullptr, Jix_DStringValue(&line), nullptr, nullptr,
                             TRUE, flags, nullptr, nullptr, &si, &pi);
    if (!ok && (flags & kExtendedStartupInfo)) {
        /* Systems whose console handles are not real handles refuse them
         * in a handle list: such a child inherits as before. */
        si.cb = sizeof(si);
        flags &= ~kExtendedStartupInfo;
        ok = CreateProcessA(nullptr, Jix_DStringValue(&line), nullptr, nullptr,
                            TRUE, flags, nullptr, nullptr, &si, &pi);
    }
    Jix_DStringFree(&line);
    if (!ok) {
        SetWinErrno();
        CouldntExecute(interp, argv[0]);
        return JIX_ERROR;
    }
    if (kind == kAppDos) {
        WaitForSingleObject(pi.hProcess, 50);
    }
    WaitForInputIdle(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    JixWinAddProcess(pi.hProcess, pi.dwProcessId);
    *pidPtr = reinterpret_cast<Jix_Pid>(pi.hProcess);
    return JIX_OK;
}

unsigned long JixpGetPid(Jix_Pid pid) {
    for (ProcInfo *p = procList; p != nullptr; p = p->nextPtr) {
        if (p->handle == reinterpret_cast<HANDLE>(pid)) {
            return p->id;
        }
    }
    return static_cast<unsigned long>(-1);
}

unsigned long JixpCurrentPid(void) { return GetCurrentProcessId(); }

Jix_Pid Jix_WaitPid(Jix_Pid pid, int *statusPtr, int options) {
    *statusPtr = 0;
    ProcInfo **linkPtr = &procList;
    while (*linkPtr != nullptr && (*linkPtr)->handle != reinterpret_cast<HANDLE>(pid)) {
        linkPtr = &(*linkPtr)->nextPtr;
    }
    if (pid == nullptr || *linkPtr == nullptr) {
        return nullptr;
    }
    ProcInfo *p = *linkPtr;
    DWORD r = WaitForSingleObject(p->handle,
                                  (options & JIX_WAIT_NOHANG) ? 0 : INFINITE);
    if (r == WAIT_TIMEOUT) {
        return nullptr;
    }
    Jix_Pid result = pid;
    DWORD code;
    if (r != WAIT_OBJECT_0 || !GetExitCodeProcess(p->handle, &code)) {
        Jix_SetErrno(JIX_ECHILD);
        *statusPtr = JIX_ECHILD;
        result = reinterpret_cast<Jix_Pid>(-1);
    } else {
        *statusPtr = static_cast<int>((code << 8) & 0xFF00);
    }
    CloseHandle(p->handle);
    *linkPtr = p->nextPtr;
    Jix_Free(reinterpret_cast<char *>(p));
    return result;
}

} // extern "C"

/* ---- Running a command line to its end ---------------------------------- */

namespace {

/* This thread's windows (notifier, sockets) stay served while it waits. */
bool WaitServingMessages(HANDLE process) {
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE,
                                            QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            return true;
        }
        if (r != WAIT_OBJECT_0 + 1) {
            return false;
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

} // namespace

extern "C" {

/*
 * The child inherits no handles and gets no console: it runs detached,
 * as a program started for its effect and its exit code.
 */
int JixWinSynchSpawn(const char *commandLine, Jix_Pid *pidPtr) {
    Jix_DString line;
    Jix_UtfToExternalDString(nullptr, commandLine, -1, &line);
    STARTUPINFOA si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    BOOL ok = CreateProcessA(nullptr, Jix_DStringValue(&line), nullptr, nullptr,
                             FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                             &pi);
    Jix_DStringFree(&line);
    if (!ok) {
        SetWinErrno();
        return 0;
    }
    CloseHandle(pi.hThread);
    JixWinAddProcess(pi.hProcess, pi.dwProcessId);
    *pidPtr = reinterpret_cast<Jix_Pid>(pi.hProcess);
    if (!WaitServingMessages(pi.hProcess)) {
        /* Still in the list: Jix_WaitPid can collect it later. */
        SetWinErrno();
        return 0;
    }
    return 1;
}

} // extern "C"

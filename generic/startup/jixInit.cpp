/*
 * jixInit.cpp --
 *
 *	Process start-up: the subsystems that must exist before the first
 *	interpreter, the name of the running program, the list of directories
 *	searched for the script library, and loading that library into an
 *	interpreter (Jix_Init) together with the user's start-up file. The
 *	platform supplies its share through the Jixp hooks
 *	(unix/jixUnixInit.cpp, win/jixWinInit.cpp); tear-down is in
 *	jixExit.cpp.
 */

#include "jixInt.h"
#include "events/jixEventInt.h"

#include <mutex>
#include <string.h>
#include <string_view>

namespace {

JixProcessState processState;
char *nativeExecutable; /* cached by JixpFindExecutable */

/* Recursive: exit handlers run with it held and may create interpreters. */
std::recursive_mutex &InitMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

struct InitLockGuard {
    InitLockGuard() { JixLockInit(); }
    ~InitLockGuard() { JixUnlockInit(); }
    InitLockGuard(const InitLockGuard &) = delete;
    InitLockGuard &operator=(const InitLockGuard &) = delete;
};

char *CopyString(std::string_view text) {
    char *copy = ckalloc(static_cast<unsigned int>(text.size() + 1));
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

constexpr const char kInstallDir[] = "lib/jix" JIX_VERSION;
constexpr const char kInstallTail[] = "jix" JIX_VERSION;
constexpr const char kDevelopmentDir[] = "../jix" JIX_VERSION "/library";

/*
 * A path cut into its components: the first is the root ("/" or "C:/")
 * when the path is absolute. Replacements are held by view, so each
 * candidate is joined from the array as it stands after the replacement.
 */
struct PathParts {
    static constexpr int kMax = 64;
    std::string_view parts[kMax];
    int count = 0;

    explicit PathParts(std::string_view path) {
        size_t pos = RootLength(path);
        if (pos > 0) {
            parts[count++] = path.substr(0, pos);
        }
        while (pos < path.size() && count < kMax) {
            size_t slash = path.find('/', pos);
            size_t end = (slash == std::string_view::npos) ? path.size() : slash;
            if (end > pos) {
                parts[count++] = path.substr(pos, end - pos);
            }
            pos = end + 1;
        }
    }

    static size_t RootLength(std::string_view path) {
        if (!path.empty() && path[0] == '/') {
            return 1;
        }
        if (path.size() >= 3 && path[1] == ':' && path[2] == '/' &&
            ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z')) {
            return 3;
        }
        return 0;
    }

    /* Components 0..last joined with slashes, into dsPtr. */
    void Join(int last, Jix_DString *dsPtr) const {
        Jix_DStringSetLength(dsPtr, 0);
        for (int i = 0; i <= last; i++) {
            int length = Jix_DStringLength(dsPtr);
            if (length > 0 && Jix_DStringValue(dsPtr)[length - 1] != '/') {
                Jix_DStringAppend(dsPtr, "/", 1);
            }
            Jix_DStringAppend(dsPtr, parts[i].data(),
                              static_cast<int>(parts[i].size()));
        }
    }
};

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<unsigned char>(x + ('a' - 'A'));
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<unsigned char>(y + ('a' - 'A'));
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

void AppendCandidate(Jix_Obj *listPtr, const char *text, int length) {
    Jix_ListObjAppendElement(nullptr, listPtr, Jix_NewStringObj(text, length));
}

/*
 * The directory the program lives in ("C:/" or "/" for a program at the
 * root), used to anchor candidates that came out relative.
 */
std::string_view ProgramDirectory(std::string_view exePath) {
    size_t slash = exePath.rfind('/');
    if (slash == std::string_view::npos) {
        return std::string_view();
    }
    size_t rootLength = PathParts::RootLength(exePath);
    return exePath.substr(0, slash < rootLength ? rootLength : slash);
}

void AppendAnchored(Jix_Obj *listPtr, std::string_view programDir,
                    Jix_DString *candidate) {
    std::string_view text(Jix_DStringValue(candidate),
                          Jix_DStringLength(candidate));
    if (PathParts::RootLength(text) > 0 || programDir.empty()) {
        AppendCandidate(listPtr, text.data(), static_cast<int>(text.size()));
        return;
    }
    Jix_DString anchored;
    Jix_DStringInit(&anchored);
    Jix_DStringAppend(&anchored, programDir.data(),
                      static_cast<int>(programDir.size()));
    if (programDir.back() != '/') {
        Jix_DStringAppend(&anchored, "/", 1);
    }
    Jix_DStringAppend(&anchored, text.data(), static_cast<int>(text.size()));
    AppendCandidate(listPtr, Jix_DStringValue(&anchored),
                    Jix_DStringLength(&anchored));
    Jix_DStringFree(&anchored);
}

/* The directory above the one holding the core library, then lib/jix8.2. */
void AppendCoreLibraryCandidate(Jix_Obj *listPtr) {
    Jix_DString ds;
    Jix_DStringInit(&ds);
    if (JixpGetCoreLibraryFile(&ds)) {
        std::string_view name(Jix_DStringValue(&ds), Jix_DStringLength(&ds));
        size_t cut = name.rfind('/');
        if (cut != std::string_view::npos) {
            size_t up = cut > 0 ? name.rfind('/', cut - 1) : std::string_view::npos;
            if (up != std::string_view::npos) {
                cut = up;
            }
            Jix_DStringSetLength(&ds, static_cast<int>(cut));
            Jix_DStringAppend(&ds, "/", 1);
            Jix_DStringAppend(&ds, kInstallDir, -1);
            AppendCandidate(listPtr, Jix_DStringValue(&ds),
                            Jix_DStringLength(&ds));
        }
    }
    Jix_DStringFree(&ds);
}

/* One replacement step of the search around the program's own path. */
struct ExeCandidateStep {
    int minParts;     /* the step applies when there are more parts */
    int fromEnd;      /* the component replaced, counted from the end */
    const char *name; /* what replaces it */
};

constexpr ExeCandidateStep kExeCandidateSteps[] = {
    {1, 2, kInstallDir}, {2, 3, kInstallDir},     {1, 2, "library"},
    {2, 3, "library"},   {2, 3, kDevelopmentDir}, {3, 4, kDevelopmentDir},
};

/*
 * The script Jix_Init evaluates. An application may define its own
 * jixInit beforehand to replace the search. Empty directory names are
 * skipped: joined with init.jix they would name a file in the current
 * directory.
 */
constexpr const char kInitScript[] =
    "if {[string length [info procs jixInit]] == 0} {\n"
    "  proc jixInit {} {\n"
    "    global jix_libPath jix_library errorInfo env jixDefaultLibrary\n"
    "    rename jixInit {}\n"
    "    set errors {}\n"
    "    set dirs {}\n"
    "    if {[info exists jix_library]} {\n"
    "      lappend dirs $jix_library\n"
    "    } else {\n"
    "      if {[info exists env(JIX_LIBRARY)]} {\n"
    "        lappend dirs $env(JIX_LIBRARY)\n"
    "      }\n"
    "      if {[info exists jixDefaultLibrary]} {\n"
    "        lappend dirs $jixDefaultLibrary\n"
    "        unset jixDefaultLibrary\n"
    "      }\n"
    "      if {[info exists jix_libPath]} {\n"
    "        foreach dir $jix_libPath {lappend dirs $dir}\n"
    "      }\n"
    "    }\n"
    "    foreach dir $dirs {\n"
    "      if {[string length $dir] == 0} continue\n"
    "      set jix_library $dir\n"
    "      set jixfile [string trimright $dir /]/init.jix\n"
    "      if {[catch {close [open $jixfile r]}]} continue\n"
    "      if {![catch {uplevel #0 [list source $jixfile]} msg]} {\n"
    "        return\n"
    "      }\n"
    "      append errors \"$jixfile: $msg\\n$errorInfo\\n\"\n"
    "    }\n"
    "    set msg \"Can't find a usable init.jix in the following "
    "directories: \\n\"\n"
    "    append msg \"    $dirs\\n\\n\"\n"
    "    append msg \"$errors\\n\\n\"\n"
    "    append msg \"This probably means that Jix wasn't installed "
    "properly.\\n\"\n"
    "    error $msg\n"
    "  }\n"
    "}\n"
    "jixInit\n";

} // namespace

extern "C" {

JixProcessState *JixProcess(void) { return &processState; }

void JixLockInit(void) { InitMutex().lock(); }

void JixUnlockInit(void) { InitMutex().unlock(); }

/*
 * The flag is set before the subsystems come up, so that they may call
 * back in (creating objects, looking up encodings) without recursing.
 */
void JixInitSubsystems(const char *argv0) {
    if (processState.inFinalize) {
        Jix_Panic("JixInitSubsystems called while finalizing");
    }
    bool hadThreadData = JixHaveThreadData() != 0;
    if (!processState.subsystemsInitialized) {
        InitLockGuard guard;
        if (!processState.subsystemsInitialized) {
            processState.subsystemsInitialized = 1;
            ckfree(processState.executableName);
            processState.executableName = nullptr;
            JixInitAlloc();
            JixpInitPlatform();
            JixInitObjSubsystem();
            JixInitIOSubsystem();
            JixInitEncodingSubsystem();
            JixInitNamespaceSubsystem();
        }
    }
    if (!hadThreadData) {
        JixCreateThreadData();
        JixInitNotifier();
    }
}

/*
 * The platform layers already return the program's path in UTF-8 (from
 * the wide-character interfaces on Windows), so it is kept as found: a
 * round trip through the system encoding before and after that encoding
 * changes would garble every non-ASCII character of the path.
 */
void Jix_FindExecutable(const char *argv0) {
    JixInitSubsystems(argv0);
    if (argv0 != nullptr) {
        ckfree(processState.executableName);
        processState.executableName = nullptr;
        const char *native = JixpFindExecutable(argv0);
        if (native != nullptr) {
            processState.executableName = CopyString(native);
        }
    }
    JixFindEncodings(argv0);
}

const char *Jix_GetNameOfExecutable(void) {
    return processState.executableName;
}

/* The library path is built in UTF-8 and kept so (see above). */
void JixFindEncodings(const char *argv0) {
    if (processState.encodingsInitialized) {
        return;
    }
    InitLockGuard guard;
    if (processState.encodingsInitialized) {
        return;
    }
    processState.encodingsInitialized = 1;
    JixpInitLibraryPath(JixpFindExecutable(argv0));
    JixpSetInitialEncodings();
}

void JixSetLibraryPath(Jix_Obj *pathPtr) {
    if (pathPtr != nullptr) {
        Jix_IncrRefCount(pathPtr);
    }
    if (processState.libraryPath != nullptr) {
        Jix_DecrRefCount(processState.libraryPath);
    }
    processState.libraryPath = pathPtr;
}

Jix_Obj *JixGetLibraryPath(void) { return processState.libraryPath; }

const char *JixSetPreInitScript(const char *string) {
    const char *previous = processState.preInitScript;
    processState.preInitScript = string;
    return previous;
}

void JixAppendEnvLibraryCandidates(Jix_Obj *listPtr, const char *value) {
    if (value == nullptr || *value == '\0') {
        return;
    }
    AppendCandidate(listPtr, value, -1);
    Jix_DString slashed;
    Jix_DStringInit(&slashed);
    Jix_DStringAppend(&slashed, value, -1);
    char *text = Jix_DStringValue(&slashed);
    for (char *p = text; *p != '\0'; p++) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    PathParts parts{std::string_view(text, Jix_DStringLength(&slashed))};
    std::string_view last = parts.parts[parts.count - 1];
    bool onlyRoot = parts.count == 1 && PathParts::RootLength(last) > 0;
    bool sameTail = EqualIgnoringAsciiCase(last, kInstallTail);
    if (onlyRoot || sameTail) {
        AppendCandidate(listPtr, text, Jix_DStringLength(&slashed));
    } else {
        Jix_DString joined;
        Jix_DStringInit(&joined);
        parts.parts[parts.count - 1] = kInstallTail;
        parts.Join(parts.count - 1, &joined);
        AppendCandidate(listPtr, Jix_DStringValue(&joined),
                        Jix_DStringLength(&joined));
        Jix_DStringFree(&joined);
    }
    Jix_DStringFree(&slashed);
}

void JixAppendExeLibraryCandidates(Jix_Obj *listPtr, const char *exePath) {
    if (exePath == nullptr) {
        return;
    }
    std::string_view path(exePath);
    std::string_view programDir = ProgramDirectory(path);
    PathParts parts(path);
    Jix_DString candidate;
    Jix_DStringInit(&candidate);
    for (const ExeCandidateStep &step : kExeCandidateSteps) {
        if (parts.count <= step.minParts) {
            continue;
        }
        int index = parts.count - step.fromEnd;
        parts.parts[index] = step.name;
        parts.Join(index, &candidate);
        AppendAnchored(listPtr, programDir, &candidate);
    }
    Jix_DStringFree(&candidate);
}

const char *JixpFindExecutable(const char *argv0) {
    if (argv0 == nullptr) {
        return nullptr;
    }
    if (nativeExecutable == nullptr) {
        Jix_DString ds;
        Jix_DStringInit(&ds);
        if (JixpGetExecutablePath(argv0, &ds)) {
            nativeExecutable = CopyString(
                std::string_view(Jix_DStringValue(&ds), Jix_DStringLength(&ds)));
        }
        Jix_DStringFree(&ds);
    }
    return nativeExecutable;
}

void JixpFreeExecutable(void) {
    ckfree(nativeExecutable);
    nativeExecutable = nullptr;
}

void JixpInitLibraryPath(const char *path) {
    Jix_Obj *listPtr = Jix_NewObj();
    const char *encodingDir = Jix_GetDefaultEncodingDir();
    if (encodingDir != nullptr && *encodingDir != '\0') {
        AppendCandidate(listPtr, encodingDir, -1);
    }
    Jix_DString value;
    Jix_DStringInit(&value);
    if (JixpGetLibraryVariable(&value)) {
        JixAppendEnvLibraryCandidates(listPtr, Jix_DStringValue(&value));
    }
    Jix_DStringFree(&value);
    AppendCoreLibraryCandidate(listPtr);
    JixAppendExeLibraryCandidates(listPtr, path);
    JixSetLibraryPath(listPtr);
}

int Jix_Init(Jix_Interp *interp) {
    if (processState.preInitScript != nullptr &&
        Jix_Eval(interp, processState.preInitScript) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_Obj *pathPtr = processState.libraryPath;
    Jix_SetVar2Ex(interp, "jix_libPath", nullptr,
                  pathPtr != nullptr ? pathPtr : Jix_NewObj(),
                  JIX_GLOBAL_ONLY);
    return Jix_Eval(interp, kInitScript);
}

/* A missing or unreadable start-up file is not an error. */
void Jix_SourceRCFile(Jix_Interp *interp) {
    const char *fileName =
        Jix_GetVar(interp, "jix_rcFileName", JIX_GLOBAL_ONLY);
    if (fileName == nullptr) {
        return;
    }
    Jix_DString buffer;
    const char *fullName = Jix_TranslateFileName(interp, fileName, &buffer);
    if (fullName == nullptr) {
        Jix_ResetResult(interp);
        return;
    }
    Jix_Channel probe = Jix_OpenFileChannel(nullptr, fullName, "r", 0);
    if (probe != nullptr) {
        Jix_Close(nullptr, probe);
        if (Jix_EvalFile(interp, fullName) != JIX_OK) {
            Jix_Channel errChannel = Jix_GetStdChannel(JIX_STDERR);
            if (errChannel != nullptr) {
                Jix_WriteObj(errChannel, Jix_GetObjResult(interp));
                Jix_Write(errChannel, "\n", 1);
            }
        }
    }
    Jix_DStringFree(&buffer);
}

} // extern "C"

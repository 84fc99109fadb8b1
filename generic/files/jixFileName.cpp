/*
 * jixFileName.cpp --
 *
 *	File names in script form: their type, splitting and joining, the
 *	extension, home directories ("~", "~user") and the translation to
 *	native form. Two sets of rules live here side by side and one is
 *	chosen per process:
 *
 *	- Windows: "/" and "\" separate; a root is a drive ("c:" or "c:/"),
 *	  a UNC prefix ("//server/share") or a lone separator. "c:x" and
 *	  "/x" are volume-relative; native names use "\".
 *	- POSIX: only "/" separates; the one root is "/"; native names use
 *	  "/".
 *
 *	In both, a name starting with "~" is absolute and names a home
 *	directory; a "~" element anywhere else is written "./~x" by split so
 *	that a later join does not take it for one.
 */

#include "files/jixFile.h"
#include "interp/jixInterp.h"
#include "io/jixIO.h"
#include "values/jixValues.h"
#include "platform/jixPlatform.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"
#include "vars/jixVar.h"
#include "vars/jixProc.h"
#include "vars/jixNamespace.h"

#include <string.h>

#include <string_view>

namespace {

using std::string_view;

int pathRules = -1;

struct Rules {
    string_view separators;
    bool drives; /* drive letters and UNC names */
};

constexpr Rules kRules[] = {
    {"/", false}, /* JIX_PATH_RULES_POSIX */
    {"/\\", true}, /* JIX_PATH_RULES_WINDOWS */
};

const Rules &CurrentRules() { return kRules[JixGetPathRules()]; }

bool IsSeparator(char c) {
    return CurrentRules().separators.find(c) != string_view::npos;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

enum class RootKind { kNone, kDrive, kUnc, kSeparator };

/* A root at the start of a name and how far it (and its separators) go. */
struct Root {
    RootKind kind = RootKind::kNone;
    string_view drive, server, share;
    bool separatorAfter = false;
    size_t end = 0;
};

size_t SkipSeparators(string_view name, size_t i) {
    while (i < name.size() && IsSeparator(name[i])) {
        i++;
    }
    return i;
}

size_t SkipElement(string_view name, size_t i) {
    while (i < name.size() && !IsSeparator(name[i])) {
        i++;
    }
    return i;
}

/* "//server/share": at least two separators, then two elements. */
bool FindUnc(string_view name, Root *rootPtr) {
    size_t serverStart = SkipSeparators(name, 0);
    if (serverStart < 2) {
        return false;
    }
    size_t serverEnd = SkipElement(name, serverStart);
    size_t shareStart = SkipSeparators(name, serverEnd);
    if (serverEnd == serverStart || shareStart == serverEnd) {
        return false;
    }
    size_t shareEnd = SkipElement(name, shareStart);
    if (shareEnd == shareStart) {
        return false;
    }
    rootPtr->kind = RootKind::kUnc;
    rootPtr->server = name.substr(serverStart, serverEnd - serverStart);
    rootPtr->share = name.substr(shareStart, shareEnd - shareStart);
    rootPtr->end = shareEnd;
    return true;
}

Root FindRoot(string_view name) {
    Root root;
    if (CurrentRules().drives && name.size() >= 2 && IsLetter(name[0]) &&
        name[1] == ':') {
        root.kind = RootKind::kDrive;
        root.drive = name.substr(0, 2);
        root.end = 2;
    } else if (CurrentRules().drives && FindUnc(name, &root)) {
        /* found */
    } else if (!name.empty() && IsSeparator(name[0])) {
        root.kind = RootKind::kSeparator;
        root.end = 1;
    } else {
        return root;
    }
    size_t after = SkipSeparators(name, root.end);
    root.separatorAfter = after > root.end;
    root.end = after;
    return root;
}

/*
 * Writes a name's root into dsPtr, first cut back to start (so that an
 * absolute element discards what came before); returns the rest.
 */
const char *ExtractRoot(const char *name, Jix_DString *dsPtr, int start) {
    Root root = FindRoot(name);
    if (root.kind == RootKind::kNone) {
        return name;
    }
    Jix_DStringSetLength(dsPtr, start);
    switch (root.kind) {
    case RootKind::kDrive:
        Jix_DStringAppend(dsPtr, root.drive.data(), 2);
        if (root.separatorAfter) {
            Jix_DStringAppend(dsPtr, "/", 1);
        }
        break;
    case RootKind::kUnc:
        Jix_DStringAppend(dsPtr, "//", 2);
        Jix_DStringAppend(dsPtr, root.server.data(),
                          static_cast<int>(root.server.size()));
        Jix_DStringAppend(dsPtr, "/", 1);
        Jix_DStringAppend(dsPtr, root.share.data(),
                          static_cast<int>(root.share.size()));
        break;
    default:
        Jix_DStringAppend(dsPtr, "/", 1);
        break;
    }
    return name + root.end;
}

/* Appends text with each run of separators as one "/", none trailing. */
void AppendNormalised(Jix_DString *dsPtr, string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        size_t end = SkipElement(text, i);
        Jix_DStringAppend(dsPtr, text.data() + i, static_cast<int>(end - i));
        i = SkipSeparators(text, end);
        if (i < text.size()) {
            Jix_DStringAppend(dsPtr, "/", 1);
        }
    }
}

/* Calls visit(element) for each element of a name, as split gives them. */
template <typename Visit> void ForEachElement(const char *name, Visit visit) {
    Jix_DString root;
    Jix_DStringInit(&root);
    string_view rest = ExtractRoot(name, &root, 0);
    if (Jix_DStringLength(&root) > 0) {
        visit(string_view(Jix_DStringValue(&root), Jix_DStringLength(&root)),
              false);
    }
    Jix_DStringFree(&root);
    const char *restStart = rest.data();
    size_t i = SkipSeparators(rest, 0);
    while (i < rest.size()) {
        size_t end = SkipElement(rest, i);
        bool notAtStart = (restStart + i) != name;
        visit(rest.substr(i, end - i), notAtStart && rest[i] == '~');
        i = SkipSeparators(rest, end);
    }
}

} // namespace

extern "C" {

int JixGetPathRules(void) {
    if (pathRules < 0) {
        pathRules = JixpPathRules();
    }
    return pathRules;
}

void JixSetPathRules(int rules) {
    pathRules = (rules == JIX_PATH_RULES_WINDOWS) ? rules : JIX_PATH_RULES_POSIX;
}

int Jix_GetPathType(const char *name) {
    if (name[0] == '~') {
        return JIX_PATH_ABSOLUTE;
    }
    Root root = FindRoot(name);
    switch (root.kind) {
    case RootKind::kNone:
        return JIX_PATH_RELATIVE;
    case RootKind::kDrive:
        return root.separatorAfter ? JIX_PATH_ABSOLUTE : JIX_PATH_VOLUME_RELATIVE;
    case RootKind::kUnc:
        return JIX_PATH_ABSOLUTE;
    default:
        return CurrentRules().drives ? JIX_PATH_VOLUME_RELATIVE
                                     : JIX_PATH_ABSOLUTE;
    }
}

void Jix_SplitPath(const char *name, int *argcPtr, const char ***argvPtr) {
    /* First pass: sizes; second: pointers and texts in one block. */
    size_t count = 0, bytes = 0;
    ForEachElement(name, [&](string_view element, bool dotted) {
        count++;
        bytes += element.size() + (dotted ? 2 : 0) + 1;
    });
    size_t pointerBytes = (count + 1) * sizeof(char *);
    char *block = Jix_Alloc(static_cast<unsigned>(pointerBytes + bytes));
    const char **argv = reinterpret_cast<const char **>(block);
    char *text = block + pointerBytes;
    size_t n = 0;
    ForEachElement(name, [&](string_view element, bool dotted) {
        argv[n++] = text;
        if (dotted) {
            memcpy(text, "./", 2);
            text += 2;
        }
        memcpy(text, element.data(), element.size());
        text += element.size();
        *text++ = '\0';
    });
    argv[n] = nullptr;
    *argcPtr = static_cast<int>(n);
    *argvPtr = argv;
}

char *Jix_JoinPath(int argc, const char *const *argv, Jix_DString *dsPtr) {
    int start = Jix_DStringLength(dsPtr);
    for (int i = 0; i < argc; i++) {
        const char *p = ExtractRoot(argv[i], dsPtr, start);
        if (p == argv[i]) {
            if (p[0] == '.' && p[1] == '/' && p[2] == '~') {
                if (Jix_DStringLength(dsPtr) > start) {
                    p += 2;
                }
            } else if (p[0] == '~') {
                Jix_DStringSetLength(dsPtr, start);
            }
        }
        if (*p == '\0') {
            continue;
        }
        int length = Jix_DStringLength(dsPtr);
        if (length > start) {
            char last = Jix_DStringValue(dsPtr)[length - 1];
            if (last != '/' && !(last == ':' && CurrentRules().drives)) {
                Jix_DStringAppend(dsPtr, "/", 1);
            }
        }
        AppendNormalised(dsPtr, p);
    }
    return Jix_DStringValue(dsPtr) + start;
}

const char *JixGetHomeDirectory(Jix_Interp *interp, const char *user,
                                Jix_DString *dsPtr) {
    if (user[0] == '\0') {
        Jix_DString home;
        if (JixGetEnv("HOME", &home) == nullptr) {
            if (interp != nullptr) {
                Jix_ResetResult(interp);
                Jix_AppendResult(interp, "couldn't find HOME environment "
                                         "variable to expand path",
                                 nullptr);
            }
            return nullptr;
        }
        const char *parts[1] = {Jix_DStringValue(&home)};
        Jix_JoinPath(1, parts, dsPtr);
        Jix_DStringFree(&home);
        return Jix_DStringValue(dsPtr);
    }
    Jix_DString home;
    Jix_DStringInit(&home);
    if (JixpGetUserHome(user, &home) == nullptr) {
        Jix_DStringFree(&home);
        if (interp != nullptr) {
            Jix_ResetResult(interp);
            Jix_AppendResult(interp, "user \"", user, "\" doesn't exist",
                             nullptr);
        }
        return nullptr;
    }
    Jix_DStringAppend(dsPtr, Jix_DStringValue(&home), Jix_DStringLength(&home));
    Jix_DStringFree(&home);
    return Jix_DStringValue(dsPtr);
}

char *Jix_TranslateFileName(Jix_Interp *interp, const char *name,
                            Jix_DString *bufferPtr) {
    Jix_DStringInit(bufferPtr);
    if (name[0] == '~') {
        int argc;
        const char **argv;
        Jix_SplitPath(name, &argc, &argv);
        if (JixGetHomeDirectory(interp, argv[0] + 1, bufferPtr) == nullptr) {
            Jix_Free(reinterpret_cast<char *>(argv));
            Jix_DStringFree(bufferPtr);
            return nullptr;
        }
        /* The home directory takes the place of the first element. */
        JixDString home;
        home.append(Jix_DStringValue(bufferPtr), Jix_DStringLength(bufferPtr));
        Jix_DStringSetLength(bufferPtr, 0);
        argv[0] = home.value();
        Jix_JoinPath(argc, argv, bufferPtr);
        Jix_Free(reinterpret_cast<char *>(argv));
    } else {
        const char *parts[1] = {name};
        Jix_JoinPath(1, parts, bufferPtr);
    }
    if (CurrentRules().drives) {
        for (char *p = Jix_DStringValue(bufferPtr); *p != '\0'; p++) {
            if (*p == '/') {
                *p = '\\';
            }
        }
    }
    return Jix_DStringValue(bufferPtr);
}

const char *JixGetExtension(const char *name) {
    const char *dot = strrchr(name, '.');
    if (dot == nullptr) {
        return nullptr;
    }
    string_view enders = CurrentRules().drives ? "/\\:" : "/";
    for (const char *p = dot + 1; *p != '\0'; p++) {
        if (enders.find(*p) != string_view::npos) {
            return nullptr;
        }
    }
    return dot;
}

} // extern "C"

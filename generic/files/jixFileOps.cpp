/*
 * jixFileOps.cpp --
 *
 *	The file subcommands that change the file system: copy and rename
 *	(one procedure with a copy flag), delete, mkdir and attributes. This
 *	layer parses options, chooses between copying into a directory and
 *	onto a name, orders the steps and words every message; the platform
 *	layer does the work and reports POSIX error numbers.
 *
 *	Safety rules kept here: an existing target is never replaced without
 *	-force; a directory never replaces a file nor a file a directory; the
 *	source of a rename that falls back to copying is deleted only after
 *	the copy succeeded; nothing is done when a name cannot be translated.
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

namespace {

constexpr unsigned kTypeMask = 0xF000u;
constexpr unsigned kDirectory = 0x4000u;

bool IsDirectory(const Jix_StatBuf &buf) {
    return (buf.mode & kTypeMask) == kDirectory;
}

void Reset(Jix_Interp *interp) { Jix_ResetResult(interp); }

/* Options of copy, rename and delete; returns the first other word. */
int ParseForce(Jix_Interp *interp, int argc, const char **argv, int *forcePtr) {
    int i = 2;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (strcmp(argv[i], "-force") == 0) {
            *forcePtr = 1;
        } else if (strcmp(argv[i], "--") == 0) {
            return i + 1;
        } else {
            Reset(interp);
            Jix_AppendResult(interp, "bad option \"", argv[i],
                             "\": should be -force or --", nullptr);
            return -1;
        }
    }
    return i;
}

enum class Named { kSource, kTarget, kOther };

/* "error copying "src"( to "dst")?(: "path")?: message". */
int ErrorAt(Jix_Interp *interp, bool copy, const char *source,
            const char *target, Named which, const char *path) {
    Reset(interp);
    Jix_AppendResult(interp, copy ? "error copying \"" : "error renaming \"",
                     source, nullptr);
    if (which != Named::kSource) {
        Jix_AppendResult(interp, "\" to \"", target, nullptr);
    }
    if (which == Named::kOther) {
        Jix_AppendResult(interp, "\": \"", path, nullptr);
    }
    Jix_AppendResult(interp, "\": ", Jix_PosixError(interp), nullptr);
    return JIX_ERROR;
}

/* Which word a failure path reported by a tree operation stands for. */
Named NamePath(const char *path, const char *nativeSource,
               const char *nativeTarget) {
    if (strcmp(path, nativeSource) == 0) {
        return Named::kSource;
    }
    return strcmp(path, nativeTarget) == 0 ? Named::kTarget : Named::kOther;
}

int CopyTree(Jix_Interp *interp, bool copy, const char *source,
             const char *target, const char *nativeSource,
             const char *nativeTarget, bool directory) {
    if (!directory) {
        if (JixpCopyFile(nativeSource, nativeTarget) != JIX_OK) {
            return ErrorAt(interp, copy, source, target, Named::kTarget, nullptr);
        }
        return JIX_OK;
    }
    JixDString failure;
    if (JixpCopyDirectory(nativeSource, nativeTarget, failure.get()) != JIX_OK) {
        return ErrorAt(interp, copy, source, target,
                       NamePath(failure.value(), nativeSource, nativeTarget),
                       failure.value());
    }
    return JIX_OK;
}

/* After a copy that stands in for a rename across devices. */
int DeleteSource(Jix_Interp *interp, const char *source,
                 const char *nativeSource, bool directory) {
    JixDString failure;
    int code = directory ? JixpRemoveDirectory(nativeSource, 1, failure.get())
                         : JixpDeleteFile(nativeSource);
    if (code == JIX_OK) {
        return JIX_OK;
    }
    const char *name = source;
    if (directory && failure.length() > 0 &&
        strcmp(failure.value(), nativeSource) != 0) {
        name = failure.value();
    }
    Reset(interp);
    Jix_AppendResult(interp, "can't unlink \"", name, "\": ",
                     Jix_PosixError(interp), nullptr);
    return JIX_ERROR;
}

int OneFile(Jix_Interp *interp, const char *source, const char *target,
            bool copy, bool force) {
    JixDString nativeSource, nativeTarget;
    if (Jix_TranslateFileName(interp, source, nativeSource.get()) == nullptr ||
        Jix_TranslateFileName(interp, target, nativeTarget.get()) == nullptr) {
        return JIX_ERROR;
    }
    Jix_StatBuf sourceBuf, targetBuf;
    if (JixpLstat(nativeSource.value(), &sourceBuf) != 0) {
        return ErrorAt(interp, copy, source, target, Named::kSource, nullptr);
    }
    bool directory = IsDirectory(sourceBuf);
    if (JixpStat(nativeTarget.value(), &targetBuf) == 0) {
        if (!force) {
            Jix_SetErrno(JIX_EEXIST);
            return ErrorAt(interp, copy, source, target, Named::kTarget, nullptr);
        }
        const char *message = nullptr;
        if (directory && !IsDirectory(targetBuf)) {
            message = "can't overwrite file \"";
        } else if (!directory && IsDirectory(targetBuf)) {
            message = "can't overwrite directory \"";
        }
        if (message != nullptr) {
            Jix_SetErrno(JIX_EISDIR);
            Reset(interp);
            Jix_AppendResult(interp, message, target,
                             directory ? "\" with directory \"" : "\" with file \"",
                             source, "\"", nullptr);
            return JIX_ERROR;
        }
    } else if (Jix_GetErrno() != JIX_ENOENT) {
        return ErrorAt(interp, copy, source, target, Named::kTarget, nullptr);
    }

    if (!copy) {
        if (JixpRenameFile(nativeSource.value(), nativeTarget.value()) == JIX_OK) {
            return JIX_OK;
        }
        int err = Jix_GetErrno();
        if (err == JIX_EINVAL) {
            Reset(interp);
            Jix_AppendResult(interp, "error renaming \"", source, "\" to \"",
                             target, "\": trying to rename a volume or move a "
                                     "directory into itself",
                             nullptr);
            return JIX_ERROR;
        }
        if (err != JIX_EXDEV) {
            return ErrorAt(interp, copy, source, target, Named::kTarget, nullptr);
        }
    }
    if (CopyTree(interp, copy, source, target, nativeSource.value(),
                 nativeTarget.value(), directory) != JIX_OK) {
        return JIX_ERROR;
    }
    return copy ? JIX_OK
                : DeleteSource(interp, source, nativeSource.value(), directory);
}

/* The last element of a source, joined onto a target directory. */
bool TargetInDirectory(Jix_Interp *interp, const char *source,
                       const char *target, Jix_DString *joinedPtr) {
    int argc;
    const char **argv;
    Jix_SplitPath(source, &argc, &argv);
    if (argc == 1 && source[0] == '~') {
        Jix_Free(reinterpret_cast<char *>(argv));
        JixDString native;
        if (Jix_TranslateFileName(interp, source, native.get()) == nullptr) {
            return false;
        }
        Jix_SplitPath(native.value(), &argc, &argv);
    }
    const char *base = "";
    if (argc > 1 ||
        (argc == 1 && Jix_GetPathType(argv[0]) == JIX_PATH_RELATIVE)) {
        base = argv[argc - 1];
    }
    const char *parts[2] = {target, base};
    Jix_JoinPath(2, parts, joinedPtr);
    Jix_Free(reinterpret_cast<char *>(argv));
    return true;
}

int CopyRename(Jix_Interp *interp, int argc, const char **argv, bool copy) {
    int force = 0;
    int i = ParseForce(interp, argc, argv, &force);
    if (i < 0) {
        return JIX_ERROR;
    }
    if (argc - i < 2) {
        Reset(interp);
        Jix_AppendResult(interp, "wrong # args: should be \"", argv[0], " ",
                         argv[1], " ?options? source ?source ...? target\"",
                         nullptr);
        return JIX_ERROR;
    }
    const char *target = argv[argc - 1];
    JixDString nativeTarget;
    if (Jix_TranslateFileName(interp, target, nativeTarget.get()) == nullptr) {
        return JIX_ERROR;
    }
    Jix_StatBuf buf;
    if (JixStat(nativeTarget.value(), &buf) == 0 && IsDirectory(buf)) {
        for (int j = i; j < argc - 1; j++) {
            JixDString joined;
            if (!TargetInDirectory(interp, argv[j], target, joined.get()) ||
                OneFile(interp, argv[j], joined.value(), copy, force) != JIX_OK) {
                return JIX_ERROR;
            }
        }
        Reset(interp);
        return JIX_OK;
    }
    if (argc - i > 2) {
        Reset(interp);
        Jix_SetErrno(JIX_ENOTDIR);
        Jix_PosixError(interp);
        Jix_AppendResult(interp, copy ? "error copying" : "error renaming",
                         ": target \"", target, "\" is not a directory",
                         nullptr);
        return JIX_ERROR;
    }
    int code = OneFile(interp, argv[i], target, copy, force);
    if (code == JIX_OK) {
        Reset(interp);
    }
    return code;
}

int DeleteError(Jix_Interp *interp, const char *name) {
    Reset(interp);
    Jix_AppendResult(interp, "error deleting \"", name, "\": ",
                     Jix_PosixError(interp), nullptr);
    return JIX_ERROR;
}

int DeleteOne(Jix_Interp *interp, const char *name, int force) {
    JixDString native;
    if (Jix_TranslateFileName(interp, name, native.get()) == nullptr) {
        return JIX_ERROR;
    }
    Jix_StatBuf buf;
    if (JixpLstat(native.value(), &buf) != 0) {
        return Jix_GetErrno() == JIX_ENOENT ? JIX_OK : DeleteError(interp, name);
    }
    if (!IsDirectory(buf)) {
        return JixpDeleteFile(native.value()) == JIX_OK ? JIX_OK
                                                        : DeleteError(interp, name);
    }
    JixDString failure;
    if (JixpRemoveDirectory(native.value(), force, failure.get()) == JIX_OK) {
        return JIX_OK;
    }
    if (!force && Jix_GetErrno() == JIX_EEXIST) {
        Reset(interp);
        Jix_PosixError(interp);
        Jix_AppendResult(interp, "error deleting \"", name,
                         "\": directory not empty", nullptr);
        return JIX_ERROR;
    }
    bool same = failure.length() == 0 || strcmp(failure.value(), native.value()) == 0;
    return DeleteError(interp, same ? name : failure.value());
}

int MakeDirError(Jix_Interp *interp, const char *name) {
    Reset(interp);
    Jix_AppendResult(interp, "can't create directory \"", name, "\": ",
                     Jix_PosixError(interp), nullptr);
    return JIX_ERROR;
}

int MakeDirs(Jix_Interp *interp, const char *name) {
    JixDString native;
    if (Jix_TranslateFileName(interp, name, native.get()) == nullptr) {
        return JIX_ERROR;
    }
    int argc;
    const char **argv;
    Jix_SplitPath(native.value(), &argc, &argv);
    int code = JIX_OK;
    if (argc == 0) {
        Jix_SetErrno(JIX_ENOENT);
        code = MakeDirError(interp, name);
    }
    for (int i = 0; code == JIX_OK && i < argc; i++) {
        JixDString prefix, prefixNative;
        Jix_JoinPath(i + 1, argv, prefix.get());
        Jix_TranslateFileName(nullptr, prefix.value(), prefixNative.get());
        Jix_StatBuf buf;
        if (JixStat(prefixNative.value(), &buf) == 0) {
            if (!IsDirectory(buf)) {
                Jix_SetErrno(JIX_EEXIST);
                code = MakeDirError(interp, prefix.value());
            }
        } else if (Jix_GetErrno() != JIX_ENOENT ||
                   JixpCreateDirectory(prefixNative.value()) != JIX_OK) {
            code = MakeDirError(interp, prefix.value());
        }
    }
    Jix_Free(reinterpret_cast<char *>(argv));
    return code;
}

/* Reads one attribute into the list or the result. */
int GetAttribute(Jix_Interp *interp, const JixFileAttribute *table, int index,
                 const char *native, Jix_Obj **valuePtr) {
    return table[index].getProc(interp, index, native, valuePtr);
}

int SetAttribute(Jix_Interp *interp, const JixFileAttribute *table, int index,
                 const char *native, Jix_Obj *valuePtr) {
    if (table[index].setProc == nullptr) {
        Reset(interp);
        Jix_AppendResult(interp, "cannot set attribute \"", table[index].name,
                         "\" for file \"", native, "\": attribute is readonly",
                         nullptr);
        return JIX_ERROR;
    }
    return table[index].setProc(interp, index, native, valuePtr);
}

int LookupAttribute(Jix_Interp *interp, const JixFileAttribute *table,
                    Jix_Obj *objPtr, int *indexPtr) {
    return Jix_GetIndexFromObjStruct(interp, objPtr, table,
                                     sizeof(JixFileAttribute), "option", 0,
                                     indexPtr);
}

} // namespace

extern "C" {

int JixFileCopyCmd(Jix_Interp *interp, int argc, const char **argv) {
    return CopyRename(interp, argc, argv, true);
}

int JixFileRenameCmd(Jix_Interp *interp, int argc, const char **argv) {
    return CopyRename(interp, argc, argv, false);
}

int JixFileDeleteCmd(Jix_Interp *interp, int argc, const char **argv) {
    int force = 0;
    int i = ParseForce(interp, argc, argv, &force);
    if (i < 0) {
        return JIX_ERROR;
    }
    if (i >= argc) {
        Reset(interp);
        Jix_AppendResult(interp, "wrong # args: should be \"", argv[0], " ",
                         argv[1], " ?options? file ?file ...?\"", nullptr);
        return JIX_ERROR;
    }
    for (; i < argc; i++) {
        if (DeleteOne(interp, argv[i], force) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    Reset(interp);
    return JIX_OK;
}

int JixFileMakeDirsCmd(Jix_Interp *interp, int argc, const char **argv) {
    for (int i = 2; i < argc; i++) {
        if (MakeDirs(interp, argv[i]) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    Reset(interp);
    return JIX_OK;
}

int JixFileAttrsCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 2, objv, "name ?option? ?value? ?option value ...?");
        return JIX_ERROR;
    }
    JixDString native;
    if (Jix_TranslateFileName(interp, Jix_GetString(objv[2]), native.get()) ==
        nullptr) {
        return JIX_ERROR;
    }
    const JixFileAttribute *table = JixpFileAttributes();
    if (objc == 3) {
        Jix_Obj *listPtr = Jix_NewListObj(0, nullptr);
        JixObjRef hold(listPtr);
        for (int i = 0; table[i].name != nullptr; i++) {
            Jix_Obj *valuePtr;
            if (GetAttribute(interp, table, i, native.value(), &valuePtr) !=
                JIX_OK) {
                return JIX_ERROR;
            }
            Jix_ListObjAppendElement(nullptr, listPtr,
                                     Jix_NewStringObj(table[i].name, -1));
            Jix_ListObjAppendElement(nullptr, listPtr, valuePtr);
        }
        Jix_SetObjResult(interp, listPtr);
        return JIX_OK;
    }
    int index;
    if (objc == 4) {
        Jix_Obj *valuePtr;
        if (LookupAttribute(interp, table, objv[3], &index) != JIX_OK ||
            GetAttribute(interp, table, index, native.value(), &valuePtr) !=
                JIX_OK) {
            return JIX_ERROR;
        }
        Jix_SetObjResult(interp, valuePtr);
        return JIX_OK;
    }
    for (int i = 3; i < objc; i += 2) {
        if (LookupAttribute(interp, table, objv[i], &index) != JIX_OK) {
            return JIX_ERROR;
        }
        if (i + 1 >= objc) {
            Reset(interp);
            Jix_AppendResult(interp, "value for \"", Jix_GetString(objv[i]),
                             "\" missing", nullptr);
            return JIX_ERROR;
        }
        if (SetAttribute(interp, table, index, native.value(), objv[i + 1]) !=
            JIX_OK) {
            return JIX_ERROR;
        }
    }
    Reset(interp);
    return JIX_OK;
}

} // extern "C"

/*
 * jixFileCmd.cpp --
 *
 *	The file command's subcommands that examine names and files, and the
 *	cd and pwd commands. Each subcommand is a row of one table (in the
 *	order of the lookup message); the operations that change the file
 *	system (copy, rename, delete, mkdir, attributes) are in jixFileOps.cpp.
 *	Names are translated (Jix_TranslateFileName) before any system call.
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

#include <stdio.h>
#include <string.h>

namespace {

typedef int(SubCmdProc)(Jix_Interp *interp, int objc, Jix_Obj *const objv[]);

const char *Arg(Jix_Obj *const objv[], int i) { return Jix_GetString(objv[i]); }

bool OneName(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc == 3) {
        return true;
    }
    Jix_WrongNumArgs(interp, 2, objv, "name");
    return false;
}

/* Holds a split name; the one block is freed with the holder. */
struct Split {
    int argc = 0;
    const char **argv = nullptr;
    ~Split() { Jix_Free(reinterpret_cast<char *>(argv)); }
    void of(const char *name) {
        Jix_Free(reinterpret_cast<char *>(argv));
        Jix_SplitPath(name, &argc, &argv);
    }
};

/* Split, expanding a lone "~user" element (dirname, tail, copy targets). */
bool SplitWithHome(Jix_Interp *interp, const char *name, Split *splitPtr) {
    splitPtr->of(name);
    if (splitPtr->argc == 1 && name[0] == '~') {
        JixDString native;
        if (Jix_TranslateFileName(interp, name, native.get()) == nullptr) {
            return false;
        }
        splitPtr->of(native.value());
    }
    return true;
}

int CouldNotRead(Jix_Interp *interp, const char *name) {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "could not read \"", name, "\": ",
                     Jix_PosixError(interp), nullptr);
    return JIX_ERROR;
}

/* Translates and stats a name, reporting either failure. */
int StatName(Jix_Interp *interp, const char *name, Jix_StatProc *statProc,
             Jix_StatBuf *buf) {
    JixDString native;
    if (Jix_TranslateFileName(interp, name, native.get()) == nullptr) {
        return JIX_ERROR;
    }
    if (statProc(native.value(), buf) != 0) {
        return CouldNotRead(interp, name);
    }
    return JIX_OK;
}

/* A question that never fails: a bad name or failed call answers 0. */
bool StatQuietly(const char *name, Jix_StatBuf *buf) {
    JixDString native;
    return Jix_TranslateFileName(nullptr, name, native.get()) != nullptr &&
           JixStat(native.value(), buf) == 0;
}

struct TypeName {
    unsigned mask;
    const char *name;
};

/* Windows knows the first three; the rest occur on POSIX systems. */
constexpr TypeName kTypeNames[] = {
    {0x8000, "file"},      {0x4000, "directory"}, {0x2000, "characterSpecial"},
    {0x6000, "blockSpecial"}, {0x1000, "fifo"},   {0xA000, "link"},
    {0xC000, "socket"},
};

const char *TypeOf(unsigned mode) {
    for (const TypeName &t : kTypeNames) {
        if ((mode & 0xF000u) == t.mask) {
            return t.name;
        }
    }
    return "unknown";
}

void SetText(Jix_Interp *interp, const char *text, int length = -1) {
    Jix_SetObjResult(interp, Jix_NewStringObj(text, length));
}

void SetUnsigned(Jix_Interp *interp, unsigned value) {
    char buf[16];
    snprintf(buf, sizeof buf, "%u", value);
    SetText(interp, buf);
}

int StoreStat(Jix_Interp *interp, const char *varName, const Jix_StatBuf &b) {
    char size[16];
    snprintf(size, sizeof size, "%u", b.size);
    struct Field {
        const char *name;
        Jix_Obj *value;
    };
    const Field fields[] = {
        {"dev", Jix_NewIntObj(b.dev)},       {"ino", Jix_NewIntObj(b.ino)},
        {"mode", Jix_NewIntObj(b.mode)},     {"nlink", Jix_NewIntObj(b.nlink)},
        {"uid", Jix_NewIntObj(b.uid)},       {"gid", Jix_NewIntObj(b.gid)},
        {"size", Jix_NewStringObj(size, -1)}, {"atime", Jix_NewIntObj(b.atime)},
        {"mtime", Jix_NewIntObj(b.mtime)},   {"ctime", Jix_NewIntObj(b.ctime)},
        {"type", Jix_NewStringObj(TypeOf(b.mode), -1)},
    };
    int code = JIX_OK;
    for (const Field &f : fields) {
        Jix_IncrRefCount(f.value);
        if (code == JIX_OK &&
            Jix_SetVar2Ex(interp, varName, f.name, f.value, JIX_LEAVE_ERR_MSG) ==
                nullptr) {
            code = JIX_ERROR;
        }
        Jix_DecrRefCount(f.value);
    }
    if (code == JIX_OK) {
        Jix_ResetResult(interp);
    }
    return code;
}

/* Time and size subcommands: which field of the stat record. */
template <int Field> int StatField(Jix_Interp *interp, int objc,
                                   Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    Jix_StatBuf buf;
    if (StatName(interp, Arg(objv, 2), JixStat, &buf) != JIX_OK) {
        return JIX_ERROR;
    }
    const int values[] = {buf.atime, buf.mtime};
    if (Field == 2) {
        SetUnsigned(interp, buf.size);
    } else {
        Jix_SetObjResult(interp, Jix_NewIntObj(values[Field]));
    }
    return JIX_OK;
}

template <int Mode> int AccessCheck(Jix_Interp *interp, int objc,
                                    Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    JixDString native;
    bool ok = Jix_TranslateFileName(nullptr, Arg(objv, 2), native.get()) &&
              JixAccess(native.value(), Mode) == 0;
    Jix_SetObjResult(interp, Jix_NewBooleanObj(ok));
    return JIX_OK;
}

template <unsigned Type> int IsType(Jix_Interp *interp, int objc,
                                    Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    Jix_StatBuf buf;
    bool ok = StatQuietly(Arg(objv, 2), &buf) && (buf.mode & 0xF000u) == Type;
    Jix_SetObjResult(interp, Jix_NewBooleanObj(ok));
    return JIX_OK;
}

int FileOwned(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    Jix_StatBuf buf;
    JixDString native;
    bool ok = StatQuietly(Arg(objv, 2), &buf) &&
              Jix_TranslateFileName(nullptr, Arg(objv, 2), native.get()) &&
              JixpIsOwned(native.value());
    Jix_SetObjResult(interp, Jix_NewBooleanObj(ok));
    return JIX_OK;
}

int FileDirname(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Split split;
    if (!OneName(interp, objc, objv) ||
        !SplitWithHome(interp, Arg(objv, 2), &split)) {
        return JIX_ERROR;
    }
    if (split.argc == 0 ||
        (split.argc == 1 && Jix_GetPathType(split.argv[0]) == JIX_PATH_RELATIVE)) {
        SetText(interp, ".");
    } else if (split.argc == 1) {
        SetText(interp, split.argv[0]);
    } else {
        JixDString joined;
        Jix_JoinPath(split.argc - 1, split.argv, joined.get());
        SetText(interp, joined.value(), joined.length());
    }
    return JIX_OK;
}

int FileTail(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Split split;
    if (!OneName(interp, objc, objv) ||
        !SplitWithHome(interp, Arg(objv, 2), &split)) {
        return JIX_ERROR;
    }
    if (split.argc > 1 ||
        (split.argc == 1 && Jix_GetPathType(split.argv[0]) == JIX_PATH_RELATIVE)) {
        SetText(interp, split.argv[split.argc - 1]);
    } else {
        Jix_ResetResult(interp);
    }
    return JIX_OK;
}

int FileExtension(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    const char *ext = JixGetExtension(Arg(objv, 2));
    SetText(interp, ext != nullptr ? ext : "");
    return JIX_OK;
}

int FileRootname(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    const char *name = Arg(objv, 2);
    const char *ext = JixGetExtension(name);
    SetText(interp, name, ext != nullptr ? static_cast<int>(ext - name) : -1);
    return JIX_OK;
}

int FileJoin(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 2, objv, "name ?name ...?");
        return JIX_ERROR;
    }
    const char **names = reinterpret_cast<const char **>(
        Jix_Alloc(static_cast<unsigned>(sizeof(char *) * static_cast<size_t>(objc))));
    for (int i = 2; i < objc; i++) {
        names[i - 2] = Arg(objv, i);
    }
    JixDString joined;
    Jix_JoinPath(objc - 2, names, joined.get());
    Jix_Free(reinterpret_cast<char *>(names));
    SetText(interp, joined.value(), joined.length());
    return JIX_OK;
}

int FileSplit(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    Split split;
    split.of(Arg(objv, 2));
    Jix_Obj *listPtr = Jix_NewListObj(0, nullptr);
    for (int i = 0; i < split.argc; i++) {
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewStringObj(split.argv[i], -1));
    }
    Jix_SetObjResult(interp, listPtr);
    return JIX_OK;
}

int FileNativename(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    JixDString native;
    if (Jix_TranslateFileName(interp, Arg(objv, 2), native.get()) == nullptr) {
        return JIX_ERROR;
    }
    SetText(interp, native.value(), native.length());
    return JIX_OK;
}

int FilePathtype(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    static const char *const kTypes[] = {"absolute", "relative",
                                         "volumerelative"};
    SetText(interp, kTypes[Jix_GetPathType(Arg(objv, 2))]);
    return JIX_OK;
}

int FileReadlink(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    JixDString native, contents;
    if (Jix_TranslateFileName(interp, Arg(objv, 2), native.get()) == nullptr) {
        return JIX_ERROR;
    }
    if (JixpReadLink(native.value(), contents.get()) == nullptr) {
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "could not readlink \"", Arg(objv, 2), "\": ",
                         Jix_PosixError(interp), nullptr);
        return JIX_ERROR;
    }
    SetText(interp, contents.value(), contents.length());
    return JIX_OK;
}

/* stat and lstat: fill an array; they differ in their usage message. */
template <bool Link> int FileStat(Jix_Interp *interp, int objc,
                                  Jix_Obj *const objv[]) {
    if (objc != 4) {
        if (Link) {
            Jix_WrongNumArgs(interp, 2, objv, "name varName");
        } else {
            Jix_WrongNumArgs(interp, 1, objv, "stat name varName");
        }
        return JIX_ERROR;
    }
    Jix_StatBuf buf;
    if (StatName(interp, Arg(objv, 2), Link ? JixpLstat : JixStat, &buf) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    return StoreStat(interp, Arg(objv, 3), buf);
}

int FileType(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (!OneName(interp, objc, objv)) {
        return JIX_ERROR;
    }
    Jix_StatBuf buf;
    if (StatName(interp, Arg(objv, 2), JixpLstat, &buf) != JIX_OK) {
        return JIX_ERROR;
    }
    SetText(interp, TypeOf(buf.mode));
    return JIX_OK;
}

int FileVolumes(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 2) {
        Jix_WrongNumArgs(interp, 2, objv, nullptr);
        return JIX_ERROR;
    }
    Jix_ResetResult(interp);
    return JixpListVolumes(interp);
}

int FileAttributes(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return JixFileAttrsCmd(interp, objc, objv);
}

/* copy, rename, delete and mkdir take the words as text. */
template <int (*Proc)(Jix_Interp *, int, const char **)>
int TextWords(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    const char **argv = reinterpret_cast<const char **>(Jix_Alloc(
        static_cast<unsigned>(sizeof(char *) * static_cast<size_t>(objc + 1))));
    for (int i = 0; i < objc; i++) {
        argv[i] = Arg(objv, i);
    }
    argv[objc] = nullptr;
    int code = Proc(interp, objc, argv);
    Jix_Free(reinterpret_cast<char *>(argv));
    return code;
}

int FileMkdir(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 2, objv, "name ?name ...?");
        return JIX_ERROR;
    }
    return TextWords<JixFileMakeDirsCmd>(interp, objc, objv);
}

struct SubCommand {
    const char *name;
    SubCmdProc *proc;
};

/* In the order of the lookup message ("mtime" before "mkdir"). */
constexpr SubCommand kSubCommands[] = {
    {"atime", StatField<0>},
    {"attributes", FileAttributes},
    {"copy", TextWords<JixFileCopyCmd>},
    {"delete", TextWords<JixFileDeleteCmd>},
    {"dirname", FileDirname},
    {"executable", AccessCheck<1>},
    {"exists", AccessCheck<0>},
    {"extension", FileExtension},
    {"isdirectory", IsType<0x4000>},
    {"isfile", IsType<0x8000>},
    {"join", FileJoin},
    {"lstat", FileStat<true>},
    {"mtime", StatField<1>},
    {"mkdir", FileMkdir},
    {"nativename", FileNativename},
    {"owned", FileOwned},
    {"pathtype", FilePathtype},
    {"readable", AccessCheck<4>},
    {"readlink", FileReadlink},
    {"rename", TextWords<JixFileRenameCmd>},
    {"rootname", FileRootname},
    {"size", StatField<2>},
    {"split", FileSplit},
    {"stat", FileStat<false>},
    {"tail", FileTail},
    {"type", FileType},
    {"volumes", FileVolumes},
    {"writable", AccessCheck<2>},
    {nullptr, nullptr},
};

} // namespace

extern "C" {

int Jix_FileObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObjStruct(interp, objv[1], kSubCommands,
                                  sizeof(SubCommand), "option", 0,
                                  &index) != JIX_OK) {
        return JIX_ERROR;
    }
    return kSubCommands[index].proc(interp, objc, objv);
}

int Jix_CdObjCmd(ClientData, Jix_Interp *interp, int objc,
                 Jix_Obj *const objv[]) {
    if (objc > 2) {
        Jix_WrongNumArgs(interp, 1, objv, "?dirName?");
        return JIX_ERROR;
    }
    const char *dirName = objc == 2 ? Arg(objv, 1) : "~";
    JixDString native;
    if (Jix_TranslateFileName(interp, dirName, native.get()) == nullptr) {
        return JIX_ERROR;
    }
    if (Jix_Chdir(native.value()) != 0) {
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "couldn't change working directory to \"",
                         dirName, "\": ", Jix_PosixError(interp), nullptr);
        return JIX_ERROR;
    }
    Jix_ResetResult(interp);
    return JIX_OK;
}

int Jix_PwdObjCmd(ClientData, Jix_Interp *interp, int objc,
                  Jix_Obj *const objv[]) {
    if (objc != 1) {
        Jix_WrongNumArgs(interp, 1, objv, nullptr);
        return JIX_ERROR;
    }
    JixDString cwd;
    Jix_ResetResult(interp);
    if (Jix_GetCwd(interp, cwd.get()) == nullptr) {
        return JIX_ERROR;
    }
    SetText(interp, cwd.value(), cwd.length());
    return JIX_OK;
}

int Jix_Stat(const char *path, Jix_StatBuf *buf) { return JixStat(path, buf); }

int Jix_Access(const char *path, int mode) { return JixAccess(path, mode); }

int Jix_Chdir(const char *dirName) { return JixpChdir(dirName); }

char *Jix_GetCwd(Jix_Interp *interp, Jix_DString *dsPtr) {
    return const_cast<char *>(JixpGetCwd(interp, dsPtr));
}

} // extern "C"

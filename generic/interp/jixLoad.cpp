/*
 * jixLoad.cpp --
 *
 *	Loading extensions: the `load` command, packages linked into the
 *	program (Jix_StaticPackage), the list behind `info loaded`, and the
 *	unloading of every library at process finalisation.
 *
 *	The process keeps one list of every library loaded and every static
 *	package registered (newest first); each interpreter keeps, as its
 *	associated data "jixLoad", the list of those initialised in it. A
 *	library stays loaded once loaded, even when its initialisation fails:
 *	a second `load` of the file runs the initialisation again without
 *	reloading. Safe interpreters accept only packages with a safe
 *	initialisation procedure.
 */

#include "jixInt.h"
#include "interp/jixChild.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "vars/jixVar.h"
#include "vars/jixProc.h"
#include "vars/jixNamespace.h"
#include "compile/jixCompile.h"
#include "startup/jixStartup.h"
#include "files/jixFile.h"
#include "platform/jixPlatform.h"

namespace {

struct LoadedPackage {
    char *fileName;    /* "" for a static package */
    char *packageName; /* title case for loaded files */
    ClientData handle; /* NULL for a static package */
    Jix_PackageInitProc *initProc;
    Jix_PackageInitProc *safeInitProc;
    LoadedPackage *nextPtr;
};

struct InterpPackage {
    LoadedPackage *pkgPtr;
    InterpPackage *nextPtr;
};

constexpr const char kAssocKey[] = "jixLoad";

LoadedPackage *firstPackagePtr = nullptr;

char *CopyString(const char *text) {
    size_t length = strlen(text);
    char *copy = Jix_Alloc((unsigned)length + 1);
    memcpy(copy, text, length + 1);
    return copy;
}

void Append(Jix_Interp *interp, const char *a, const char *b = "",
            const char *c = "", const char *d = "", const char *e = "") {
    Jix_AppendResult(interp, a, b, c, d, e, static_cast<char *>(nullptr));
}

void FreeInterpPackages(ClientData clientData, Jix_Interp *) {
    InterpPackage *ipPtr = static_cast<InterpPackage *>(clientData);
    while (ipPtr != nullptr) {
        InterpPackage *nextPtr = ipPtr->nextPtr;
        Jix_Free(reinterpret_cast<char *>(ipPtr));
        ipPtr = nextPtr;
    }
}

InterpPackage *InterpList(Jix_Interp *interp) {
    return static_cast<InterpPackage *>(
        Jix_GetAssocData(interp, kAssocKey, nullptr));
}

bool InitialisedIn(Jix_Interp *interp, LoadedPackage *pkgPtr) {
    for (InterpPackage *ipPtr = InterpList(interp); ipPtr != nullptr;
         ipPtr = ipPtr->nextPtr) {
        if (ipPtr->pkgPtr == pkgPtr) {
            return true;
        }
    }
    return false;
}

void NoteInitialised(Jix_Interp *interp, LoadedPackage *pkgPtr) {
    InterpPackage *ipPtr =
        reinterpret_cast<InterpPackage *>(Jix_Alloc(sizeof(InterpPackage)));
    ipPtr->pkgPtr = pkgPtr;
    ipPtr->nextPtr = InterpList(interp);
    Jix_SetAssocData(interp, kAssocKey, FreeInterpPackages, ipPtr);
}

LoadedPackage *PushPackage(const char *fileName, const char *packageName,
                           ClientData handle, Jix_PackageInitProc *initProc,
                           Jix_PackageInitProc *safeInitProc) {
    LoadedPackage *pkgPtr =
        reinterpret_cast<LoadedPackage *>(Jix_Alloc(sizeof(LoadedPackage)));
    pkgPtr->fileName = CopyString(fileName);
    pkgPtr->packageName = CopyString(packageName);
    pkgPtr->handle = handle;
    pkgPtr->initProc = initProc;
    pkgPtr->safeInitProc = safeInitProc;
    pkgPtr->nextPtr = firstPackagePtr;
    firstPackagePtr = pkgPtr;
    return pkgPtr;
}

/* Both names lower-cased (UTF-8 aware) and compared. */
bool SameName(const char *a, const char *b) {
    Jix_DString la, lb;
    Jix_DStringInit(&la);
    Jix_DStringInit(&lb);
    Jix_DStringAppend(&la, a, -1);
    Jix_DStringAppend(&lb, b, -1);
    Jix_DStringSetLength(&la, Jix_UtfToLower(Jix_DStringValue(&la)));
    Jix_DStringSetLength(&lb, Jix_UtfToLower(Jix_DStringValue(&lb)));
    bool same = strcmp(Jix_DStringValue(&la), Jix_DStringValue(&lb)) == 0;
    Jix_DStringFree(&la);
    Jix_DStringFree(&lb);
    return same;
}

/*
 * Step 3 of `load`: the record for the file and name, or the static
 * candidate; NULL with *conflict set (and the message left) when the file
 * is loaded for another package.
 */
LoadedPackage *FindLoaded(Jix_Interp *interp, const char *fileName,
                          const char *packageName, bool *conflict) {
    LoadedPackage *staticPtr = nullptr;
    *conflict = false;
    for (LoadedPackage *pkgPtr = firstPackagePtr; pkgPtr != nullptr;
         pkgPtr = pkgPtr->nextPtr) {
        bool namesMatch =
            packageName != nullptr && SameName(pkgPtr->packageName, packageName);
        bool sameFile = strcmp(pkgPtr->fileName, fileName) == 0;
        if (sameFile && (namesMatch || packageName == nullptr)) {
            return pkgPtr;
        }
        if (namesMatch && pkgPtr->fileName[0] == '\0') {
            staticPtr = pkgPtr;
        }
        if (sameFile && fileName[0] != '\0' && !namesMatch) {
            Append(interp, "file \"", fileName,
                   "\" is already loaded for package \"", pkgPtr->packageName,
                   "\"");
            *conflict = true;
            return nullptr;
        }
    }
    return staticPtr;
}

/* Package name from a file name: last component, no "lib", letters and _. */
void GuessName(const char *fileName, Jix_DString *namePtr) {
    if (JixGuessPackageName(fileName, namePtr)) {
        return;
    }
    const char *tail = fileName;
    for (const char *p = fileName; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') {
            tail = p + 1;
        }
    }
    if (strncmp(tail, "lib", 3) == 0) {
        tail += 3;
    }
    const char *p = tail;
    while (*p != '\0') {
        Jix_UniChar ch;
        int length = Jix_UtfToUniChar(p, &ch);
        if (ch > 256 || !(ch == '_' || Jix_UniCharIsAlpha(ch))) {
            break;
        }
        p += length;
    }
    Jix_DStringAppend(namePtr, tail, (int)(p - tail));
}

LoadedPackage *LoadFile(Jix_Interp *interp, const char *fileName,
                        const char *packageName) {
    Jix_DString name;
    Jix_DStringInit(&name);
    if (packageName != nullptr) {
        Jix_DStringAppend(&name, packageName, -1);
    } else {
        GuessName(fileName, &name);
        if (Jix_DStringLength(&name) == 0) {
            Append(interp, "couldn't figure out package name for ", fileName);
            Jix_DStringFree(&name);
            return nullptr;
        }
    }
    Jix_DStringSetLength(&name, Jix_UtfToTitle(Jix_DStringValue(&name)));
    Jix_DString initName, safeInitName;
    Jix_DStringInit(&initName);
    Jix_DStringInit(&safeInitName);
    Jix_DStringAppend(&initName, Jix_DStringValue(&name), -1);
    Jix_DStringAppend(&initName, "_Init", -1);
    Jix_DStringAppend(&safeInitName, Jix_DStringValue(&name), -1);
    Jix_DStringAppend(&safeInitName, "_SafeInit", -1);

    LoadedPackage *pkgPtr = nullptr;
    Jix_PackageInitProc *initProc = nullptr, *safeInitProc = nullptr;
    ClientData handle = nullptr;
    if (JixpLoadFile(interp, fileName, Jix_DStringValue(&initName),
                     Jix_DStringValue(&safeInitName), &initProc, &safeInitProc,
                     &handle) == JIX_OK) {
        if (initProc == nullptr) {
            JixpUnloadFile(handle);
            Append(interp, "couldn't find procedure ",
                   Jix_DStringValue(&initName));
        } else {
            pkgPtr = PushPackage(fileName, Jix_DStringValue(&name), handle,
                                 initProc, safeInitProc);
        }
    }
    Jix_DStringFree(&initName);
    Jix_DStringFree(&safeInitName);
    Jix_DStringFree(&name);
    return pkgPtr;
}

int InitInTarget(Jix_Interp *interp, Jix_Interp *target,
                 LoadedPackage *pkgPtr) {
    int code;
    if (Jix_IsSafe(target)) {
        if (pkgPtr->safeInitProc == nullptr) {
            Append(interp, "can't use package in a safe interpreter: ", "no ",
                   pkgPtr->packageName, "_SafeInit procedure");
            return JIX_ERROR;
        }
        code = pkgPtr->safeInitProc(target);
    } else {
        code = pkgPtr->initProc(target);
    }
    if (code != JIX_OK) {
        JixTransferResult(target, code, interp);
        return code;
    }
    NoteInitialised(target, pkgPtr);
    return JIX_OK;
}

} // namespace

extern "C" {

int Jix_LoadObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc < 2 || objc > 4) {
        Jix_WrongNumArgs(interp, 1, objv, "fileName ?packageName? ?interp?");
        return JIX_ERROR;
    }
    Jix_DString fileBuf;
    const char *fileName =
        Jix_TranslateFileName(interp, Jix_GetString(objv[1]), &fileBuf);
    if (fileName == nullptr) {
        return JIX_ERROR;
    }
    const char *packageName = objc >= 3 ? Jix_GetString(objv[2]) : nullptr;
    if (packageName != nullptr && *packageName == '\0') {
        packageName = nullptr;
    }
    int code = JIX_ERROR;
    Jix_Interp *target = interp;
    bool conflict;
    LoadedPackage *pkgPtr = nullptr;
    if (fileName[0] == '\0' && packageName == nullptr) {
        Append(interp, "must specify either file name or package name");
        goto done;
    }
    if (objc == 4) {
        target = Jix_GetSlave(interp, Jix_GetString(objv[3]));
        if (target == nullptr) {
            goto done;
        }
    }
    pkgPtr = FindLoaded(interp, fileName, packageName, &conflict);
    if (conflict) {
        goto done;
    }
    if (pkgPtr != nullptr && InitialisedIn(target, pkgPtr)) {
        code = JIX_OK;
        goto done;
    }
    if (pkgPtr == nullptr) {
        if (fileName[0] == '\0') {
            Append(interp, "package \"", packageName, "\" isn't loaded statically");
            goto done;
        }
        pkgPtr = LoadFile(interp, fileName, packageName);
        if (pkgPtr == nullptr) {
            goto done;
        }
    }
    code = InitInTarget(interp, target, pkgPtr);
done:
    Jix_DStringFree(&fileBuf);
    return code;
}

void Jix_StaticPackage(Jix_Interp *interp, const char *pkgName,
                       Jix_PackageInitProc *initProc,
                       Jix_PackageInitProc *safeInitProc) {
    LoadedPackage *pkgPtr = firstPackagePtr;
    for (; pkgPtr != nullptr; pkgPtr = pkgPtr->nextPtr) {
        if (pkgPtr->initProc == initProc && pkgPtr->safeInitProc == safeInitProc &&
            strcmp(pkgPtr->packageName, pkgName) == 0) {
            return;
        }
    }
    pkgPtr = PushPackage("", pkgName, nullptr, initProc, safeInitProc);
    if (interp != nullptr) {
        NoteInitialised(interp, pkgPtr);
    }
}

int JixGetLoadedPackages(Jix_Interp *interp, const char *targetName) {
    Jix_ResetResult(interp);
    Jix_Obj *listPtr = Jix_NewObj();
    auto appendEntry = [listPtr](const LoadedPackage *pkgPtr) {
        Jix_Obj *pair[2] = {Jix_NewStringObj(pkgPtr->fileName, -1),
                            Jix_NewStringObj(pkgPtr->packageName, -1)};
        Jix_ListObjAppendElement(nullptr, listPtr, Jix_NewListObj(2, pair));
    };
    if (targetName == nullptr) {
        for (LoadedPackage *pkgPtr = firstPackagePtr; pkgPtr != nullptr;
             pkgPtr = pkgPtr->nextPtr) {
            appendEntry(pkgPtr);
        }
    } else {
        Jix_Interp *target = Jix_GetSlave(interp, targetName);
        if (target == nullptr) {
            Jix_IncrRefCount(listPtr);
            Jix_DecrRefCount(listPtr);
            return JIX_ERROR;
        }
        for (InterpPackage *ipPtr = InterpList(target); ipPtr != nullptr;
             ipPtr = ipPtr->nextPtr) {
            appendEntry(ipPtr->pkgPtr);
        }
    }
    Jix_SetObjResult(interp, listPtr);
    return JIX_OK;
}

void JixFinalizeLoad(void) {
    while (firstPackagePtr != nullptr) {
        LoadedPackage *pkgPtr = firstPackagePtr;
        firstPackagePtr = pkgPtr->nextPtr;
        if (pkgPtr->fileName[0] != '\0' && pkgPtr->handle != nullptr) {
            JixpUnloadFile(pkgPtr->handle);
        }
        Jix_Free(pkgPtr->fileName);
        Jix_Free(pkgPtr->packageName);
        Jix_Free(reinterpret_cast<char *>(pkgPtr));
    }
}

} // extern "C"

/*
 * jixPackage.cpp --
 *
 *	Packages: per interpreter, a table from package name to the version
 *	provided (if any) and the "ifneeded" scripts that can provide each
 *	known version, plus one "package unknown" handler asked about packages
 *	nobody registered. The C entry points (provide, require, present) and
 *	the `package` command.
 *
 *	Version numbers are dot-separated decimal numbers. Two versions are
 *	compared component by component as numbers of any length (a missing
 *	component counts as 0); a version satisfies a request when it is equal,
 *	or newer with the same major number.
 *
 *	An ifneeded script may replace or forget itself while it runs, so the
 *	scripts are preserved around their evaluation and freed through the
 *	deferred-free protocol.
 */

#include "jixInt.h"
#include "interp/jixChild.h"
#include "interp/jixInterpGuards.h"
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


using jixinterp::ObjRef;
using jixinterp::PreserveGuard;

namespace {

struct PkgAvail {
    char *version;
    char *script;
    PkgAvail *nextPtr;
};

struct Package {
    char *version;
    PkgAvail *availPtr;
    ClientData clientData;
};

char *CopyString(const char *text) {
    size_t length = strlen(text);
    char *copy = Jix_Alloc((unsigned)length + 1);
    memcpy(copy, text, length + 1);
    return copy;
}

void FreeScript(char *script) { Jix_Free(script); }

void ReleaseScript(char *script) {
    Jix_EventuallyFree(script, reinterpret_cast<Jix_FreeProc *>(FreeScript));
}

Package *FindPackage(Jix_Interp *interp, const char *name) {
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&AsInterp(interp)->packageTable, name);
    return hPtr ? static_cast<Package *>(Jix_GetHashValue(hPtr)) : nullptr;
}

Package *FindOrCreatePackage(Jix_Interp *interp, const char *name) {
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(&AsInterp(interp)->packageTable, name, &isNew);
    if (!isNew) {
        return static_cast<Package *>(Jix_GetHashValue(hPtr));
    }
    Package *pkgPtr = reinterpret_cast<Package *>(Jix_Alloc(sizeof(Package)));
    pkgPtr->version = nullptr;
    pkgPtr->availPtr = nullptr;
    pkgPtr->clientData = nullptr;
    Jix_SetHashValue(hPtr, pkgPtr);
    return pkgPtr;
}

void FreePackage(Package *pkgPtr) {
    Jix_Free(pkgPtr->version);
    PkgAvail *availPtr = pkgPtr->availPtr;
    while (availPtr != nullptr) {
        PkgAvail *nextPtr = availPtr->nextPtr;
        Jix_Free(availPtr->version);
        ReleaseScript(availPtr->script);
        Jix_Free(reinterpret_cast<char *>(availPtr));
        availPtr = nextPtr;
    }
    Jix_Free(reinterpret_cast<char *>(pkgPtr));
}

/* ------------------------------------------------------------------------
 * Versions.
 */

bool CheckVersion(Jix_Interp *interp, const char *string) {
    bool ok = string[0] >= '0' && string[0] <= '9';
    const char *p = string;
    for (; ok && *p != '\0'; p++) {
        ok = (*p >= '0' && *p <= '9') || *p == '.';
    }
    if (ok && p[-1] != '.') {
        return true;
    }
    if (interp != nullptr) {
        Jix_AppendResult(interp, "expected version number but got \"", string,
                         "\"", static_cast<char *>(nullptr));
    }
    return false;
}

/* Compares the components at a and b (numbers of any length); advances. */
int CompareComponent(const char **aPtr, const char **bPtr) {
    const char *a = *aPtr, *b = *bPtr;
    while (*a == '0') {
        a++;
    }
    while (*b == '0') {
        b++;
    }
    const char *aEnd = a, *bEnd = b;
    while (*aEnd >= '0' && *aEnd <= '9') {
        aEnd++;
    }
    while (*bEnd >= '0' && *bEnd <= '9') {
        bEnd++;
    }
    int result = 0;
    if (aEnd - a != bEnd - b) {
        result = (aEnd - a) > (bEnd - b) ? 1 : -1;
    } else {
        int c = strncmp(a, b, (size_t)(aEnd - a));
        result = (c > 0) - (c < 0);
    }
    *aPtr = (*aEnd == '.') ? aEnd + 1 : aEnd;
    *bPtr = (*bEnd == '.') ? bEnd + 1 : bEnd;
    return result;
}

int ComparePkgVersions(const char *v1, const char *v2, int *satPtr) {
    bool first = true;
    int result = 0;
    while (*v1 != '\0' || *v2 != '\0') {
        result = CompareComponent(&v1, &v2);
        if (result != 0) {
            break;
        }
        first = false;
    }
    if (satPtr != nullptr) {
        *satPtr = result == 0 || (result > 0 && !first);
    }
    return result;
}

bool HasStubSupport(Jix_Interp *interp, const char *name) {
    if (jixEmptyStringRep != nullptr) {
        return true;
    }
    Jix_AppendResult(interp, "Cannot load package \"", name,
                     "\" in standalone executable: This package is not ",
                     "compiled with stub support",
                     static_cast<char *>(nullptr));
    return false;
}

bool CheckConflict(Jix_Interp *interp, const char *name, Package *pkgPtr,
                   const char *version, int exact) {
    if (version == nullptr) {
        return true;
    }
    int satisfies;
    int result = ComparePkgVersions(pkgPtr->version, version, &satisfies);
    if (result != 0 && (!satisfies || exact)) {
        Jix_AppendResult(interp, "version conflict for package \"", name,
                         "\": have ", pkgPtr->version, ", need ", version,
                         static_cast<char *>(nullptr));
        return false;
    }
    return true;
}

/* The ifneeded record the require should run, or NULL. */
PkgAvail *BestCandidate(Package *pkgPtr, const char *version, int exact) {
    PkgAvail *bestPtr = nullptr;
    for (PkgAvail *availPtr = pkgPtr->availPtr; availPtr != nullptr;
         availPtr = availPtr->nextPtr) {
        if (bestPtr != nullptr &&
            ComparePkgVersions(availPtr->version, bestPtr->version, nullptr) <= 0) {
            continue;
        }
        if (version != nullptr) {
            int satisfies;
            int result = ComparePkgVersions(availPtr->version, version, &satisfies);
            if (!satisfies || (exact && result != 0)) {
                continue;
            }
        }
        bestPtr = availPtr;
    }
    return bestPtr;
}

int RunIfNeeded(Jix_Interp *interp, char *script) {
    Jix_Preserve(script);
    int code = Jix_GlobalEval(interp, script);
    Jix_Release(script);
    if (code == JIX_ERROR) {
        Jix_AddErrorInfo(interp, "\n    (\"package ifneeded\" script)");
    }
    return code;
}

int RunUnknown(Jix_Interp *interp, const char *name, const char *version,
               int exact) {
    Jix_DString command;
    Jix_DStringInit(&command);
    Jix_DStringAppend(&command, AsInterp(interp)->packageUnknown, -1);
    Jix_DStringAppendElement(&command, name);
    Jix_DStringAppend(&command, " ", 1);
    Jix_DStringAppend(&command, version != nullptr ? version : "{}", -1);
    if (exact) {
        Jix_DStringAppend(&command, " -exact", 7);
    }
    int code = Jix_GlobalEval(interp, Jix_DStringValue(&command));
    Jix_DStringFree(&command);
    if (code == JIX_ERROR) {
        Jix_AddErrorInfo(interp, "\n    (\"package unknown\" script)");
    }
    return code;
}

/* ------------------------------------------------------------------------
 * The `package` command, one procedure per subcommand.
 */

using PkgSubProc = int (*)(Jix_Interp *interp, int objc, Jix_Obj *const objv[]);

int PkgForget(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    for (int i = 2; i < objc; i++) {
        Jix_HashEntry *hPtr = Jix_FindHashEntry(&AsInterp(interp)->packageTable,
                                                Jix_GetString(objv[i]));
        if (hPtr == nullptr) {
            return JIX_OK;
        }
        Package *pkgPtr = static_cast<Package *>(Jix_GetHashValue(hPtr));
        Jix_DeleteHashEntry(hPtr);
        FreePackage(pkgPtr);
    }
    return JIX_OK;
}

int PkgIfNeeded(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 4 && objc != 5) {
        Jix_WrongNumArgs(interp, 2, objv, "package version ?script?");
        return JIX_ERROR;
    }
    const char *name = Jix_GetString(objv[2]);
    const char *version = Jix_GetString(objv[3]);
    if (!CheckVersion(interp, version)) {
        return JIX_ERROR;
    }
    Package *pkgPtr =
        objc == 4 ? FindPackage(interp, name) : FindOrCreatePackage(interp, name);
    if (pkgPtr == nullptr) {
        return JIX_OK;
    }
    PkgAvail *availPtr = pkgPtr->availPtr, *lastPtr = nullptr;
    for (; availPtr != nullptr; lastPtr = availPtr, availPtr = availPtr->nextPtr) {
        if (ComparePkgVersions(availPtr->version, version, nullptr) == 0) {
            break;
        }
    }
    if (objc == 4) {
        if (availPtr != nullptr) {
            Jix_SetResult(interp, availPtr->script, JIX_VOLATILE);
        }
        return JIX_OK;
    }
    if (availPtr != nullptr) {
        ReleaseScript(availPtr->script);
    } else {
        availPtr = reinterpret_cast<PkgAvail *>(Jix_Alloc(sizeof(PkgAvail)));
        availPtr->version = CopyString(version);
        availPtr->nextPtr = nullptr;
        if (lastPtr == nullptr) {
            pkgPtr->availPtr = availPtr;
        } else {
            lastPtr->nextPtr = availPtr;
        }
    }
    availPtr->script = CopyString(Jix_GetString(objv[4]));
    return JIX_OK;
}

int PkgNames(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 2) {
        Jix_WrongNumArgs(interp, 2, objv, nullptr);
        return JIX_ERROR;
    }
    Jix_HashTable *tablePtr = &AsInterp(interp)->packageTable;
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(tablePtr, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        Package *pkgPtr = static_cast<Package *>(Jix_GetHashValue(hPtr));
        if (pkgPtr->version != nullptr || pkgPtr->availPtr != nullptr) {
            Jix_AppendElement(interp, Jix_GetHashKey(tablePtr, hPtr));
        }
    }
    return JIX_OK;
}

/*
 * The words of present and require: package, package version, or -exact
 * package version. Fills the name, version (NULL when absent) and flag.
 */
bool ParseRequireWords(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                       const char **namePtr, const char **versionPtr,
                       int *exactPtr) {
    int exact = objc > 3 && strcmp(Jix_GetString(objv[2]), "-exact") == 0;
    *versionPtr = nullptr;
    if (objc == 4 + exact) {
        *versionPtr = Jix_GetString(objv[3 + exact]);
        if (!CheckVersion(interp, *versionPtr)) {
            return false;
        }
    } else if (objc != 3 || exact) {
        Jix_WrongNumArgs(interp, 2, objv, "?-exact? package ?version?");
        return false;
    }
    *namePtr = Jix_GetString(objv[2 + exact]);
    *exactPtr = exact;
    return true;
}

int PkgPresentOrRequire(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                        bool require) {
    const char *name, *version;
    int exact;
    if (!ParseRequireWords(interp, objc, objv, &name, &version, &exact)) {
        return JIX_ERROR;
    }
    const char *found = require ? Jix_PkgRequire(interp, name, version, exact)
                                : Jix_PkgPresent(interp, name, version, exact);
    if (found == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetResult(interp, const_cast<char *>(found), JIX_VOLATILE);
    return JIX_OK;
}

int PkgPresent(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return PkgPresentOrRequire(interp, objc, objv, false);
}

int PkgRequire(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return PkgPresentOrRequire(interp, objc, objv, true);
}

int PkgProvide(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 3 && objc != 4) {
        Jix_WrongNumArgs(interp, 2, objv, "package ?version?");
        return JIX_ERROR;
    }
    const char *name = Jix_GetString(objv[2]);
    if (objc == 3) {
        Package *pkgPtr = FindPackage(interp, name);
        if (pkgPtr != nullptr && pkgPtr->version != nullptr) {
            Jix_SetResult(interp, pkgPtr->version, JIX_VOLATILE);
        }
        return JIX_OK;
    }
    const char *version = Jix_GetString(objv[3]);
    if (!CheckVersion(interp, version)) {
        return JIX_ERROR;
    }
    return Jix_PkgProvide(interp, name, version);
}

int PkgUnknown(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Interp *iPtr = AsInterp(interp);
    if (objc == 2) {
        if (iPtr->packageUnknown != nullptr) {
            Jix_SetResult(interp, iPtr->packageUnknown, JIX_VOLATILE);
        }
        return JIX_OK;
    }
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 2, objv, "?command?");
        return JIX_ERROR;
    }
    /* The handler may be running: its text was copied before evaluation. */
    Jix_Free(iPtr->packageUnknown);
    iPtr->packageUnknown = nullptr;
    const char *script = Jix_GetString(objv[2]);
    if (*script != '\0') {
        iPtr->packageUnknown = CopyString(script);
    }
    return JIX_OK;
}

int PkgCompareOrSatisfy(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                        bool satisfy) {
    if (objc != 4) {
        Jix_WrongNumArgs(interp, 2, objv, "version1 version2");
        return JIX_ERROR;
    }
    const char *v1 = Jix_GetString(objv[2]);
    const char *v2 = Jix_GetString(objv[3]);
    if (!CheckVersion(interp, v1) || !CheckVersion(interp, v2)) {
        return JIX_ERROR;
    }
    int satisfies;
    int result = ComparePkgVersions(v1, v2, &satisfies);
    Jix_SetObjResult(interp, Jix_NewIntObj(satisfy ? satisfies : result));
    return JIX_OK;
}

int PkgVcompare(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return PkgCompareOrSatisfy(interp, objc, objv, false);
}

int PkgVsatisfies(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return PkgCompareOrSatisfy(interp, objc, objv, true);
}

int PkgVersions(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 2, objv, "package");
        return JIX_ERROR;
    }
    Package *pkgPtr = FindPackage(interp, Jix_GetString(objv[2]));
    if (pkgPtr != nullptr) {
        for (PkgAvail *availPtr = pkgPtr->availPtr; availPtr != nullptr;
             availPtr = availPtr->nextPtr) {
            Jix_AppendElement(interp, availPtr->version);
        }
    }
    return JIX_OK;
}

struct PkgSub {
    const char *name;
    PkgSubProc proc;
};

constexpr PkgSub kPkgSubs[] = {
    {"forget", PkgForget},     {"ifneeded", PkgIfNeeded},
    {"names", PkgNames},       {"present", PkgPresent},
    {"provide", PkgProvide},   {"require", PkgRequire},
    {"unknown", PkgUnknown},   {"vcompare", PkgVcompare},
    {"versions", PkgVersions}, {"vsatisfies", PkgVsatisfies},
};
constexpr int kNumPkgSubs = sizeof kPkgSubs / sizeof kPkgSubs[0];

} // namespace

extern "C" {

int Jix_PkgProvideEx(Jix_Interp *interp, const char *name,
                     const char *version, ClientData clientData) {
    Package *pkgPtr = FindOrCreatePackage(interp, name);
    if (pkgPtr->version == nullptr) {
        pkgPtr->version = CopyString(version);
        pkgPtr->clientData = clientData;
        return JIX_OK;
    }
    if (ComparePkgVersions(pkgPtr->version, version, nullptr) != 0) {
        Jix_AppendResult(interp, "conflicting versions provided for package \"",
                         name, "\": ", pkgPtr->version, ", then ", version,
                         static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    if (clientData != nullptr) {
        pkgPtr->clientData = clientData;
    }
    return JIX_OK;
}

int Jix_PkgProvide(Jix_Interp *interp, const char *name, const char *version) {
    return Jix_PkgProvideEx(interp, name, version, nullptr);
}

const char *Jix_PkgRequireEx(Jix_Interp *interp, const char *name,
                             const char *version, int exact,
                             ClientData *clientDataPtr) {
    if (!HasStubSupport(interp, name)) {
        return nullptr;
    }
    Package *pkgPtr = nullptr;
    for (int pass = 1;; pass++) {
        pkgPtr = FindOrCreatePackage(interp, name);
        if (pkgPtr->version != nullptr) {
            break;
        }
        PkgAvail *bestPtr = BestCandidate(pkgPtr, version, exact);
        if (bestPtr != nullptr) {
            if (RunIfNeeded(interp, bestPtr->script) != JIX_OK) {
                return nullptr;
            }
            Jix_ResetResult(interp);
            pkgPtr = FindOrCreatePackage(interp, name);
            break;
        }
        if (pass > 1) {
            break;
        }
        if (AsInterp(interp)->packageUnknown != nullptr) {
            if (RunUnknown(interp, name, version, exact) != JIX_OK) {
                return nullptr;
            }
            Jix_ResetResult(interp);
        }
    }
    if (pkgPtr->version == nullptr) {
        Jix_AppendResult(interp, "can't find package ", name,
                         static_cast<char *>(nullptr));
        if (version != nullptr) {
            Jix_AppendResult(interp, " ", version, static_cast<char *>(nullptr));
        }
        return nullptr;
    }
    if (!CheckConflict(interp, name, pkgPtr, version, exact)) {
        return nullptr;
    }
    if (clientDataPtr != nullptr) {
        *clientDataPtr = pkgPtr->clientData;
    }
    return pkgPtr->version;
}

const char *Jix_PkgRequire(Jix_Interp *interp, const char *name,
                           const char *version, int exact) {
    return Jix_PkgRequireEx(interp, name, version, exact, nullptr);
}

const char *Jix_PkgPresentEx(Jix_Interp *interp, const char *name,
                             const char *version, int exact,
                             ClientData *clientDataPtr) {
    if (!HasStubSupport(interp, name)) {
        return nullptr;
    }
    Package *pkgPtr = FindPackage(interp, name);
    if (pkgPtr != nullptr && pkgPtr->version != nullptr) {
        if (!CheckConflict(interp, name, pkgPtr, version, exact)) {
            return nullptr;
        }
        if (clientDataPtr != nullptr) {
            *clientDataPtr = pkgPtr->clientData;
        }
        return pkgPtr->version;
    }
    Jix_AppendResult(interp, "package ", name, static_cast<char *>(nullptr));
    if (version != nullptr) {
        Jix_AppendResult(interp, " ", version, static_cast<char *>(nullptr));
    }
    Jix_AppendResult(interp, " is not present", static_cast<char *>(nullptr));
    return nullptr;
}

const char *Jix_PkgPresent(Jix_Interp *interp, const char *name,
                           const char *version, int exact) {
    return Jix_PkgPresentEx(interp, name, version, exact, nullptr);
}

void JixFreePackageInfo(Jix_Interp *interp) {
    Interp *iPtr = AsInterp(interp);
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(&iPtr->packageTable, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        FreePackage(static_cast<Package *>(Jix_GetHashValue(hPtr)));
    }
    Jix_DeleteHashTable(&iPtr->packageTable);
    Jix_Free(iPtr->packageUnknown);
    iPtr->packageUnknown = nullptr;
}

int Jix_PackageObjCmd(ClientData, Jix_Interp *interp, int objc,
                      Jix_Obj *const objv[]) {
    static const char *names[kNumPkgSubs + 1];
    if (names[0] == nullptr) {
        for (int i = 0; i < kNumPkgSubs; i++) {
            names[i] = kPkgSubs[i].name;
        }
    }
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], names, "option", 0, &index) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    if (index < 0 || index >= kNumPkgSubs) {
        Jix_Panic("Jix_PackageObjCmd: bad option index to pkgOptions");
    }
    return kPkgSubs[index].proc(interp, objc, objv);
}

} // extern "C"

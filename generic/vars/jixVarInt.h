/*
 * jixVarInt.h --
 *
 *	Private to the vars folder: what the variable files (jixVar.cpp,
 *	jixElementRun.cpp, jixTrace.cpp, jixLink.cpp, jixPrecTrace.cpp) and
 *	the variable commands (jixVarCmds.cpp, jixTraceCmd.cpp) share beyond
 *	vars/jixVar.h: the messages of failed accesses, packed runs, record
 *	creation and trace dispatch.
 */

#ifndef JIX_VAR_INT_H
#define JIX_VAR_INT_H

#include "vars/jixVar.h"

#ifdef __cplusplus

namespace jixvar {

/* Reasons of ReportVarError, shared so that every path says the same. */
extern const char *const jixNoSuchVar;
extern const char *const jixIsArray;
extern const char *const jixNeedArray;
extern const char *const jixNoSuchElement;
extern const char *const jixDanglingElement;
extern const char *const jixDanglingVar;
extern const char *const jixBadNamespace;
extern const char *const jixMissingName;

/* The value of a packed element, or nullptr when keyPtr is not in the run. */
Jix_Obj *LoadPacked(ElementTable *tablePtr, Jix_Obj *keyPtr);
/* Stores into the run (in place or at its end) and returns the value held,
 * or nullptr when the key needs the table. */
Jix_Obj *StorePacked(ElementTable *tablePtr, Jix_Obj *keyPtr,
                     Jix_Obj *valuePtr);
/* The same for the key numbered index. */
Jix_Obj *LoadPackedAt(ElementTable *tablePtr, int index);
Jix_Obj *StorePackedAt(ElementTable *tablePtr, int index, Jix_Obj *valuePtr);
/* Whether a key text is the canonical decimal form of a 32-bit integer. */
bool CanonicalKey(const char *text, int length, int *valuePtr);
void UnpackRun(Var *arrayPtr);
/* Gives a packed or slim array's elements records in its table; nothing
 * otherwise. */
inline void UnpackElements(Var *arrayPtr) {
    if (JixIsVarArray(arrayPtr) && arrayPtr->value.tablePtr != nullptr) {
        const ElementTable *tablePtr = TableOwner(arrayPtr->value.tablePtr);
        if (tablePtr->packed || tablePtr->slim) {
            UnpackRun(arrayPtr);
        }
    }
}
/* Releases the run's values, or a slim table's (the table is being
 * deleted; its entries are then left to Jix_DeleteHashTable). */
void FreeRun(ElementTable *tablePtr);

/* A packed run becomes a slim table of the same elements. */
void SlimRun(ElementTable *tablePtr);
/* The value of a slim table's element, or nullptr when it has none. */
inline Jix_Obj *LoadSlim(ElementTable *tablePtr, const char *key) {
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&tablePtr->table, key);
    return hPtr ? static_cast<Jix_Obj *>(Jix_GetHashValue(hPtr)) : nullptr;
}
/* Stores into a slim table, creating the element; the value held. */
Jix_Obj *StoreSlim(ElementTable *tablePtr, const char *key, Jix_Obj *valuePtr);

/* append and lappend of count values in one go, when no trace watches the
 * variable: a completion code, or -1 to take the step-by-step path. */
[[nodiscard]]
int AppendUntraced(Jix_Interp *interp, Jix_Obj *nameObj, int count,
                   Jix_Obj *const values[]);
[[nodiscard]]
int LappendUntraced(Jix_Interp *interp, Jix_Obj *nameObj, int count,
                    Jix_Obj *const values[]);

/* A new hash-table record: an undefined scalar. */
Var *NewVar();
/* Makes a record a defined array with an empty element table. */
void MakeArrayVar(Var *varPtr);
/* The element of a defined array, created (ns = elemNs) when missing. */
Var *NewElement(Var *arrayPtr, const char *elem, Namespace *elemNs);
/* The compiled-local slot of a procedure frame that has this name. */
Var *FindCompiledLocal(CallFrame *framePtr, const char *name);

void ReportVarError(Jix_Interp *interp, const char *part1, const char *part2,
                    const char *operation, const char *reason);
void ReleaseIdleVar(Var *varPtr, Var *arrayPtr);
void DeleteSearches(Var *arrayVarPtr);
void DeleteArrayElements(Interp *iPtr, const char *arrayName, Var *varPtr,
                         int flags);
[[nodiscard]]
int MakeVarLink(Jix_Interp *interp, CallFrame *framePtr, const char *otherP1,
                const char *otherP2, int otherFlags, const char *myName,
                int myFlags);

/* Trace dispatch: NULL, or the message of the trace that refused. */
char *CallVarTraces(Interp *iPtr, Var *arrayPtr, Var *varPtr, const char *part1,
                    const char *part2, int flags);
/* Frees every trace record of a variable and repairs running dispatches. */
void FreeVarTraces(Interp *iPtr, Var *varPtr);
/* Ends the walk of every running dispatch over this variable's traces. */
void ClearActiveTraces(Interp *iPtr, Var *varPtr);
/* Moves running dispatches past a trace record about to be freed. */
void SkipActiveTrace(Interp *iPtr, VarTrace *tracePtr);

} // namespace jixvar

#endif /* __cplusplus */

#endif /* JIX_VAR_INT_H */

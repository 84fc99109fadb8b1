/*
 * jixNamespace.h --
 *
 *	What the vars folder offers the rest of the core about namespaces and
 *	name resolution: the Namespace record, the records behind imported
 *	commands, the resolver hooks through which an extension takes over
 *	command and variable lookup, and the internal form of "nsName"
 *	values. The entry points are not part of the public header, since
 *	they take private records; the internal stub table will hand them to
 *	extensions.
 *
 *	Notes for the other parts of the core:
 *	- Every command and namespace-variable lookup goes through
 *	  JixGetNamespaceForQualName; it never reports, callers do: it always
 *	  answers JIX_OK, and a name it cannot place leaves *nsPtrPtr (or the
 *	  simple name) NULL.
 *	- Jix_CreateInterp makes the global namespace with
 *	  Jix_CreateNamespace(interp, "", NULL, NULL) and calls
 *	  JixInitNamespaceSubsystem once per process beforehand.
 *	- Command creation and rename call JixResetShadowedCmdRefs; command
 *	  deletion deletes the commands on its importRefPtr list.
 *	- A Namespace record may outlive its teardown (NS_DEAD) while "nsName"
 *	  values or preserved holders refer to it; code that keeps a Namespace
 *	  pointer across a script evaluation without a frame in it must
 *	  Jix_Preserve it and check NS_DEAD afterwards.
 */

#ifndef JIX_NAMESPACE_H
#define JIX_NAMESPACE_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ImportRef ImportRef;
typedef struct ImportedCmdData ImportedCmdData;
typedef struct ResolvedNsName ResolvedNsName;
typedef struct Jix_ResolvedVarInfo Jix_ResolvedVarInfo;

/* Called with the namespace's clientData when it is torn down. */
typedef void(Jix_NamespaceDeleteProc)(ClientData clientData);

/*
 * Resolvers: JIX_OK means the out value is the answer, JIX_CONTINUE that
 * the name is not handled here (ask the next one), anything else that the
 * lookup fails without a message of its own.
 */
typedef int(Jix_ResolveCmdProc)(Jix_Interp *interp, const char *name,
                                Namespace *contextNs, int flags,
                                Jix_Command *rPtr);
typedef int(Jix_ResolveVarProc)(Jix_Interp *interp, const char *name,
                                Namespace *contextNs, int flags,
                                Jix_Var *rPtr);
typedef int(Jix_ResolveCompiledVarProc)(Jix_Interp *interp, const char *name,
                                        int length, Namespace *contextNs,
                                        Jix_ResolvedVarInfo **rPtr);

/* Slot-level resolution record, owned by the CompiledLocal that holds it. */
typedef Jix_Var(Jix_ResolveRuntimeVarProc)(Jix_Interp *interp,
                                           Jix_ResolvedVarInfo *vinfoPtr);
typedef void(Jix_ResolveVarDeleteProc)(Jix_ResolvedVarInfo *vinfoPtr);

struct Jix_ResolvedVarInfo {
    Jix_ResolveRuntimeVarProc *fetchProc;
    Jix_ResolveVarDeleteProc *deleteProc; /* NULL: plainly freed */
};

typedef struct Jix_ResolverInfo {
    Jix_ResolveCmdProc *cmdResolver;
    Jix_ResolveVarProc *varResolver;
    Jix_ResolveCompiledVarProc *compiledVarResolver;
} Jix_ResolverInfo;

/* One interpreter-wide resolver set; the interpreter's list is newest first. */
struct ResolverScheme {
    char *name;
    Jix_ResolveCmdProc *cmdResolver;
    Jix_ResolveVarProc *varResolver;
    Jix_ResolveCompiledVarProc *compiledVarResolver;
    ResolverScheme *next;
};

struct Namespace {
    char *name;     /* "" for the global namespace */
    char *fullName; /* "::" for the global namespace, else "::a::b" */
    ClientData clientData;
    Jix_NamespaceDeleteProc *deleteProc;
    Namespace *parent; /* NULL for the global one and once unlinked */
    Jix_HashTable children;
    int nsId;          /* 0 once torn down */
    Interp *interp;
    int flags;
    int activationCount;
    int refCount;      /* "nsName" values that refer to it */
    Jix_HashTable commands;
    Jix_HashTable variables;
    char **exportPatterns;
    int numExportPatterns;
    int maxExportPatterns;
    int cmdRefEpoch;
    int resolverEpoch;
    Jix_ResolveCmdProc *cmdResolver;
    Jix_ResolveVarProc *varResolver;
    Jix_ResolveCompiledVarProc *compiledVarResolver;
};

/* Namespace flags. */
#define NS_DYING 0x1  /* deleted while frames run in it; unreachable by name */
#define NS_DEAD 0x2   /* torn down; kept only for "nsName" holders */
#define NS_KILLED 0x4 /* teardown under way; further deletions are no-ops */

/* Lookup flags of this layer (the scope flags are the variable ones). */
#define JIX_CREATE_NS_IF_UNKNOWN 0x800
#define JIX_FIND_ONLY_NS 0x1000

/* A command imported into another namespace, on its real command's list. */
struct ImportRef {
    Command *importedCmd;
    ImportRef *next;
};

/* Client data of an imported command. */
struct ImportedCmdData {
    Command *realCmd;
    Command *selfCmd;
};

/* Internal form of an "nsName" value, shared by duplicates. */
struct ResolvedNsName {
    Namespace *ns;
    int nsId;        /* the namespace's id when resolved */
    Namespace *refNs; /* current namespace then: relative names depend on it */
    int refCount;
};

extern Jix_ObjType jixNsNameType;

/* ------------------------------------------------------------------------
 * Namespaces.
 */

JIX_INTERNAL void JixInitNamespaceSubsystem(void);
JIX_INTERNAL Namespace *Jix_GetCurrentNamespace(Jix_Interp *interp);
JIX_INTERNAL Namespace *Jix_GetGlobalNamespace(Jix_Interp *interp);
JIX_INTERNAL Namespace *Jix_CreateNamespace(Jix_Interp *interp,
                                            const char *name,
                                            ClientData clientData,
                                            Jix_NamespaceDeleteProc *deleteProc);
JIX_INTERNAL void Jix_DeleteNamespace(Namespace *nsPtr);
JIX_INTERNAL void JixTeardownNamespace(Namespace *nsPtr);

/* Exporting and importing commands. */
[[nodiscard]]
JIX_INTERNAL int Jix_Export(Jix_Interp *interp, Namespace *nsPtr,
                            const char *pattern, int resetListFirst);
[[nodiscard]]
JIX_INTERNAL int Jix_AppendExportList(Jix_Interp *interp, Namespace *nsPtr,
                                      Jix_Obj *objPtr);
[[nodiscard]]
JIX_INTERNAL int Jix_Import(Jix_Interp *interp, Namespace *nsPtr,
                            const char *pattern, int allowOverwrite);
[[nodiscard]]
JIX_INTERNAL int Jix_ForgetImport(Jix_Interp *interp, Namespace *nsPtr,
                                  const char *pattern);
JIX_INTERNAL Jix_Command JixGetOriginalCommand(Jix_Command command);

/* Name resolution; see the notes at the top. */
JIX_INTERNAL int JixGetNamespaceForQualName(
    Jix_Interp *interp, const char *qualName, Namespace *cxtNsPtr, int flags,
    Namespace **nsPtrPtr, Namespace **altNsPtrPtr,
    Namespace **actualCxtPtrPtr, const char **simpleNamePtr);
JIX_INTERNAL Namespace *Jix_FindNamespace(Jix_Interp *interp,
                                          const char *name,
                                          Namespace *contextNsPtr, int flags);
JIX_INTERNAL Jix_Command Jix_FindCommand(Jix_Interp *interp, const char *name,
                                         Namespace *contextNsPtr, int flags);
JIX_INTERNAL Jix_Var Jix_FindNamespaceVar(Jix_Interp *interp,
                                          const char *name,
                                          Namespace *contextNsPtr, int flags);
JIX_INTERNAL void JixResetShadowedCmdRefs(Jix_Interp *interp,
                                          Command *newCmdPtr);

/*
 * The namespace a value names, through its cached "nsName" form: JIX_OK
 * with NULL for an unknown (or dead) namespace, JIX_ERROR only when the
 * value cannot be converted.
 */
[[nodiscard]]
JIX_INTERNAL int JixGetNamespaceFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                        Namespace **nsPtrPtr);

/* Resolver registration. */
JIX_INTERNAL void Jix_AddInterpResolvers(
    Jix_Interp *interp, const char *name, Jix_ResolveCmdProc *cmdProc,
    Jix_ResolveVarProc *varProc, Jix_ResolveCompiledVarProc *compiledVarProc);
JIX_INTERNAL int Jix_GetInterpResolvers(Jix_Interp *interp, const char *name,
                                        Jix_ResolverInfo *resInfo);
JIX_INTERNAL int Jix_RemoveInterpResolvers(Jix_Interp *interp,
                                           const char *name);
JIX_INTERNAL void Jix_SetNamespaceResolvers(
    Namespace *nsPtr, Jix_ResolveCmdProc *cmdProc,
    Jix_ResolveVarProc *varProc, Jix_ResolveCompiledVarProc *compiledVarProc);
JIX_INTERNAL int Jix_GetNamespaceResolvers(Namespace *nsPtr,
                                           Jix_ResolverInfo *resInfo);

#ifdef __cplusplus
}
#endif

#endif /* JIX_NAMESPACE_H */

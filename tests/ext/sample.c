/*
 * sample.c --
 *
 *	A sample extension, package "Sample" 1.0, that reaches the core only
 *	through the stub tables: it links jixstub, never jixcore, and the test
 *	suite checks that the built library imports nothing from the core. It
 *	registers three commands, provides its package and records in global
 *	variables what its initialisation saw:
 *
 *	  sample_greet name      "hello, " + name
 *	  sample_sum int ...     the sum of the integers
 *	  sample_count           increments and returns the global variable
 *	                         sample_calls (created at 0 by the first call)
 *	  sample_version         the core version Jix_InitStubTables found
 *	  sample_hooks           "1 1 1" when the three tables behind the public
 *	                         table's hooks carry the stub magic
 *	  sample_safe            1 when Sample_SafeInit ran, 0 for Sample_Init
 */

#define USE_JIX_STUBS
#include "jixDecls.h"

#include <string.h>

#if defined(_WIN32)
#define SAMPLE_EXPORT __declspec(dllexport)
#else
#define SAMPLE_EXPORT __attribute__((visibility("default")))
#endif

/* Client data of sample_count, allocated through the core's allocator. */
typedef struct SampleCounter {
    int created;
} SampleCounter;

static int GreetCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    Jix_Obj *resultPtr;
    (void)clientData;
    if (objc != 2) {
        Jix_WrongNumArgs(interp, 1, objv, "name");
        return JIX_ERROR;
    }
    resultPtr = Jix_NewStringObj("hello, ", -1);
    Jix_AppendStringsToObj(resultPtr, Jix_GetString(objv[1]), (char *)NULL);
    Jix_SetObjResult(interp, resultPtr);
    return JIX_OK;
}

static int SumCmd(ClientData clientData, Jix_Interp *interp, int objc,
                  Jix_Obj *const objv[]) {
    int i, value, sum = 0;
    (void)clientData;
    for (i = 1; i < objc; i++) {
        if (Jix_GetIntFromObj(interp, objv[i], &value) != JIX_OK) {
            Jix_AddErrorInfo(interp, "\n    (adding up sample_sum's arguments)");
            return JIX_ERROR;
        }
        sum += value;
    }
    Jix_SetObjResult(interp, Jix_NewIntObj(sum));
    return JIX_OK;
}

static int CountCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    SampleCounter *counterPtr = (SampleCounter *)clientData;
    Jix_Obj *valuePtr;
    int count = 0;
    if (objc != 1) {
        Jix_WrongNumArgs(interp, 1, objv, NULL);
        return JIX_ERROR;
    }
    valuePtr = Jix_GetVar2Ex(interp, "sample_calls", NULL, JIX_GLOBAL_ONLY);
    if (valuePtr != NULL &&
        Jix_GetIntFromObj(interp, valuePtr, &count) != JIX_OK) {
        return JIX_ERROR;
    }
    if (valuePtr == NULL) {
        counterPtr->created++;
    }
    valuePtr = Jix_NewIntObj(count + 1);
    Jix_IncrRefCount(valuePtr);
    if (Jix_SetVar2Ex(interp, "sample_calls", NULL, valuePtr,
                      JIX_GLOBAL_ONLY | JIX_LEAVE_ERR_MSG) == NULL) {
        Jix_DecrRefCount(valuePtr);
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, valuePtr);
    Jix_DecrRefCount(valuePtr);
    return JIX_OK;
}

static void DeleteCounter(ClientData clientData) {
    Jix_Free((char *)clientData);
}

static int HasMagic(const void *tablePtr) {
    int magic;
    if (tablePtr == NULL) {
        return 0;
    }
    memcpy(&magic, tablePtr, sizeof(magic));
    return magic == JIX_STUB_MAGIC;
}

static int Setup(Jix_Interp *interp, int isSafe) {
    const char *version = Jix_InitStubTables(interp, "8.1", 0);
    SampleCounter *counterPtr;
    Jix_Obj *hooksPtr;
    if (version == NULL) {
        return JIX_ERROR;
    }
    counterPtr = (SampleCounter *)Jix_Alloc(sizeof(SampleCounter));
    counterPtr->created = 0;
    Jix_CreateObjCommand(interp, "sample_greet", GreetCmd, NULL, NULL);
    Jix_CreateObjCommand(interp, "sample_sum", SumCmd, NULL, NULL);
    Jix_CreateObjCommand(interp, "sample_count", CountCmd,
                         (ClientData)counterPtr, DeleteCounter);

    Jix_SetVar(interp, "sample_version", version, JIX_GLOBAL_ONLY);
    hooksPtr = Jix_NewListObj(0, NULL);
    Jix_ListObjAppendElement(NULL, hooksPtr,
                             Jix_NewBooleanObj(HasMagic(jixPlatStubsPtr)));
    Jix_ListObjAppendElement(NULL, hooksPtr,
                             Jix_NewBooleanObj(HasMagic(jixIntStubsPtr)));
    Jix_ListObjAppendElement(NULL, hooksPtr,
                             Jix_NewBooleanObj(HasMagic(jixIntPlatStubsPtr)));
    Jix_SetVar2Ex(interp, "sample_hooks", NULL, hooksPtr, JIX_GLOBAL_ONLY);
    Jix_SetVar2Ex(interp, "sample_safe", NULL, Jix_NewIntObj(isSafe),
                  JIX_GLOBAL_ONLY);
    return Jix_PkgProvide(interp, "Sample", "1.0");
}

SAMPLE_EXPORT int Sample_Init(Jix_Interp *interp) {
    return Setup(interp, 0);
}

SAMPLE_EXPORT int Sample_SafeInit(Jix_Interp *interp) {
    return Setup(interp, 1);
}

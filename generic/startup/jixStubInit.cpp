/*
 * jixStubInit.cpp --
 *
 *	Jix_InitStubTables and the four table pointers it fills: the routine
 *	every extension compiles in (through the static library jixstub) and
 *	the core runs on itself when it creates an interpreter. It finds the
 *	public table through the interpreter, requires the package "Jix" by
 *	calling through that table, and follows the table's hooks to the other
 *	three. It names no function of the core: an extension that links it
 *	still imports nothing from jixcore.
 *
 *	The pointers are the library's own (hidden on ELF, not exported from a
 *	DLL). The first successful lookup fixes the public-table pointer for
 *	the rest of the process; a failed requirement sets it back to null, so
 *	the next call starts from the interpreter again.
 */

#include "jixDecls.h"

#include <stddef.h>

#ifdef BUILD_jixcore
#include "jixInt.h"
#endif

namespace {

/*
 * The leading fields of every interpreter record: the public view's three
 * and, right after them, the public stub table.
 */
struct StubInterp {
    char *result;
    Jix_FreeProc *freeProc;
    int errorLine;
    const JixStubs *stubTable;
};

#ifdef BUILD_jixcore
static_assert(offsetof(StubInterp, result) == offsetof(Interp, result));
static_assert(offsetof(StubInterp, freeProc) == offsetof(Interp, freeProc));
static_assert(offsetof(StubInterp, errorLine) == offsetof(Interp, errorLine));
static_assert(offsetof(StubInterp, stubTable) == offsetof(Interp, stubTable));
#endif

char noStubsMessage[] =
    "This interpreter does not support stubs-enabled extensions.";

} // namespace

extern "C" {

const JixStubs *jixStubsPtr = nullptr;
const JixPlatStubs *jixPlatStubsPtr = nullptr;
const struct JixIntStubs *jixIntStubsPtr = nullptr;
const struct JixIntPlatStubs *jixIntPlatStubsPtr = nullptr;

const char *Jix_InitStubTables(Jix_Interp *interp, const char *version,
                               int exact) {
    StubInterp *sPtr = reinterpret_cast<StubInterp *>(interp);
    if (jixStubsPtr == nullptr) {
        const JixStubs *tablePtr = sPtr->stubTable;
        if (tablePtr == nullptr || tablePtr->magic != JIX_STUB_MAGIC) {
            /*
             * There is no table to call through: the message goes straight
             * into the record as a static string result, as the public
             * view allows.
             */
            sPtr->result = noStubsMessage;
            sPtr->freeProc = JIX_STATIC;
            return nullptr;
        }
        jixStubsPtr = tablePtr;
    }

    ClientData pkgData = nullptr;
    const char *actual =
        jixStubsPtr->jix_PkgRequireEx(interp, "Jix", version, exact, &pkgData);
    if (actual == nullptr) {
        jixStubsPtr = nullptr;
        return nullptr;
    }

    const JixStubHooks *hooksPtr = jixStubsPtr->hooks;
    if (hooksPtr != nullptr) {
        jixPlatStubsPtr = hooksPtr->jixPlatStubs;
        jixIntStubsPtr = hooksPtr->jixIntStubs;
        jixIntPlatStubsPtr = hooksPtr->jixIntPlatStubs;
    } else {
        jixPlatStubsPtr = nullptr;
        jixIntStubsPtr = nullptr;
        jixIntPlatStubsPtr = nullptr;
    }
    return actual;
}

} // extern "C"

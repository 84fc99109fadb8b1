/*
 * jixLink.cpp --
 *
 *	Variables linked to C storage: a global variable whose value mirrors
 *	an int, a double, a boolean or a string of the embedding program. A
 *	trace on the variable does the work: reads refresh the variable when
 *	the C value changed, writes convert the new text back into the C
 *	variable (or refuse it), and an unset puts the variable right back.
 *	The Link record lives until Jix_UnlinkVar or interpreter deletion.
 */

#include "values/jixValues.h"

namespace {

constexpr int kLinkReadOnly = 0x1;
// Set for the length of Jix_UpdateLinkedVar. Reads and writes traced meanwhile do nothing; without
// the bit, the update's own write trace would refuse a read-only link or convert the value
// straight back into the C storage.
constexpr int kLinkBeingUpdated = 0x2;
/* Freed by its trace while Jix_UpdateLinkedVar was using it: free later. */
constexpr int kLinkDead = 0x4;

constexpr int kLinkTraceFlags =
    JIX_GLOBAL_ONLY | JIX_TRACE_READS | JIX_TRACE_WRITES | JIX_TRACE_UNSETS;

// One record per Jix_LinkVar call, handed to the trace as its client data. It owns varName; addr
// belongs to the embedding program and has to stay valid while the link exists, since reads and
// writes go straight through it.
struct Link {
    Jix_Interp *interp;
    char *varName;
    char *addr;
    int type;
    // The C value as last copied in either direction, so that a read can tell whether C code has
    // changed it since. String links leave it alone, and booleans share the int member.
    union {
        int i;
        double d;
    } lastValue;
    int flags;
};

char *LinkTraceProc(ClientData clientData, Jix_Interp *interp,
                    const char *name1, const char *name2, int flags);

inline char *Message(const char *text) { return const_cast<char *>(text); }

void FreeLink(Link *linkPtr) {
    Jix_Free(linkPtr->varName);
    Jix_Free(reinterpret_cast<char *>(linkPtr));
}

/* The C value as a new value, remembering it as the last value seen. */
Jix_Obj *LinkValue(Link *linkPtr) {
    char buf[JIX_DOUBLE_SPACE + JIX_INTEGER_SPACE];
    switch (linkPtr->type) {
    case JIX_LINK_INT:
        linkPtr->lastValue.i = *reinterpret_cast<int *>(linkPtr->addr);
        JixFormatInt(buf, linkPtr->lastValue.i);
        return Jix_NewStringObj(buf, -1);
    case JIX_LINK_DOUBLE:
        linkPtr->lastValue.d = *reinterpret_cast<double *>(linkPtr->addr);
        Jix_PrintDouble(linkPtr->interp, linkPtr->lastValue.d, buf);
        return Jix_NewStringObj(buf, -1);
    case JIX_LINK_BOOLEAN:
        linkPtr->lastValue.i = *reinterpret_cast<int *>(linkPtr->addr);
        return Jix_NewStringObj(linkPtr->lastValue.i != 0 ? "1" : "0", 1);
    case JIX_LINK_STRING: {
        // A null C string shows up in the variable as the four characters NULL, just like a C
        // string holding that text.
        const char *text = *reinterpret_cast<char **>(linkPtr->addr);
        return Jix_NewStringObj(text != nullptr ? text : "NULL", -1);
    }
    default:
        return Jix_NewStringObj("??", 2);
    }
}

/* Sets the variable from the C value; its own traces do not fire again. */
void PublishValue(Link *linkPtr) {
    Jix_Obj *valuePtr = LinkValue(linkPtr);
    Jix_IncrRefCount(valuePtr);
    Jix_SetVar2Ex(linkPtr->interp, linkPtr->varName, nullptr, valuePtr,
                  JIX_GLOBAL_ONLY);
    Jix_DecrRefCount(valuePtr);
}

bool CValueChanged(const Link *linkPtr) {
    switch (linkPtr->type) {
    case JIX_LINK_INT:
    case JIX_LINK_BOOLEAN:
        return *reinterpret_cast<int *>(linkPtr->addr) != linkPtr->lastValue.i;
    case JIX_LINK_DOUBLE:
        return *reinterpret_cast<double *>(linkPtr->addr) !=
               linkPtr->lastValue.d;
    default:
        return true; /* strings: always refreshed */
    }
}

/* Converts the variable's new text into the C variable; NULL or a reason. */
const char *StoreText(Link *linkPtr, const char *text) {
    Jix_Interp *interp = linkPtr->interp;
    switch (linkPtr->type) {
    case JIX_LINK_INT: {
        int value;
        if (Jix_GetInt(interp, text, &value) != JIX_OK) {
            return "variable must have integer value";
        }
        *reinterpret_cast<int *>(linkPtr->addr) = linkPtr->lastValue.i = value;
        return nullptr;
    }
    case JIX_LINK_DOUBLE: {
        double value;
        if (Jix_GetDouble(interp, text, &value) != JIX_OK) {
            return "variable must have real value";
        }
        *reinterpret_cast<double *>(linkPtr->addr) = linkPtr->lastValue.d =
            value;
        return nullptr;
    }
    case JIX_LINK_BOOLEAN: {
        int value;
        if (Jix_GetBoolean(interp, text, &value) != JIX_OK) {
            return "variable must have boolean value";
        }
        *reinterpret_cast<int *>(linkPtr->addr) = linkPtr->lastValue.i = value;
        // The variable keeps the text as written: lastValue now equals the C value, so the next
        // read sees no change and does not replace an accepted word by 1 or 0.
        return nullptr;
    }
    case JIX_LINK_STRING: {
        char **slotPtr = reinterpret_cast<char **>(linkPtr->addr);
        if (*slotPtr != nullptr) {
            // The old string is released with Jix_Free, so the C pointer has to be null or come
            // from Jix_Alloc; a string literal must not be linked for writing.
            Jix_Free(*slotPtr);
        }
        size_t size = strlen(text) + 1;
        *slotPtr = Jix_Alloc(static_cast<unsigned>(size));
        memcpy(*slotPtr, text, size);
        return nullptr;
    }
    default:
        return "internal error: bad linked variable type";
    }
}

const char *LinkWrite(Link *linkPtr) {
    Jix_Interp *interp = linkPtr->interp;
    if (linkPtr->flags & kLinkReadOnly) {
        // The write has already changed the variable, so the C value is put back before the
        // refusal is returned.
        PublishValue(linkPtr);
        return "linked variable is read-only";
    }
    const char *text = Jix_GetVar(interp, linkPtr->varName, JIX_GLOBAL_ONLY);
    if (text == nullptr) {
        return "internal error: linked variable couldn't be read";
    }
    Jix_SavedResult savedResult;
    // A failed conversion leaves its own message in the interpreter result. Saving and restoring
    // discards it, and the trace reports the short reason instead.
    Jix_SaveResult(interp, &savedResult);
    const char *reason = StoreText(linkPtr, text);
    Jix_RestoreResult(interp, &savedResult);
    // Refused int, double or boolean text is replaced by the C value. The range test relies on
    // these three type constants lying between JIX_LINK_INT and JIX_LINK_BOOLEAN, with
    // JIX_LINK_STRING outside.
    if (reason != nullptr && linkPtr->type >= JIX_LINK_INT &&
        linkPtr->type <= JIX_LINK_BOOLEAN) {
        PublishValue(linkPtr);
    }
    return reason;
}

char *LinkTraceProc(ClientData clientData, Jix_Interp *interp,
                    const char *name1, const char *name2, int flags) {
    Link *linkPtr = static_cast<Link *>(clientData);
    if (flags & JIX_TRACE_UNSETS) {
        if ((flags & JIX_INTERP_DESTROYED) || Jix_InterpDeleted(interp)) {
            // Jix_UpdateLinkedVar still holds this pointer further up the stack, so the record is
            // marked here and freed there.
            if (linkPtr->flags & kLinkBeingUpdated) {
                linkPtr->flags |= kLinkDead;
            } else {
                FreeLink(linkPtr);
            }
        } else if (flags & JIX_TRACE_DESTROYED) {
            /* A linked variable cannot be removed by unset. */
            PublishValue(linkPtr);
            // The unset removed the trace together with the variable, so it has to be set again or
            // the link would be lost. Publishing first keeps that set from arriving here as a
            // write.
            Jix_TraceVar(interp, linkPtr->varName, kLinkTraceFlags,
                         LinkTraceProc, linkPtr);
        }
        return nullptr;
    }
    if (linkPtr->flags & kLinkBeingUpdated) {
        return nullptr;
    }
    if (flags & JIX_TRACE_READS) {
        if (linkPtr->type < JIX_LINK_INT || linkPtr->type > JIX_LINK_STRING) {
            return Message("internal error: bad linked variable type");
        }
        if (CValueChanged(linkPtr)) {
            PublishValue(linkPtr);
        }
        return nullptr;
    }
    return Message(LinkWrite(linkPtr));
}

// The link is found through the trace that carries it, so no separate list of links is kept; null
// means the variable has no link trace.
Link *FindLink(Jix_Interp *interp, const char *varName) {
    return static_cast<Link *>(Jix_VarTraceInfo(
        interp, varName, JIX_GLOBAL_ONLY, LinkTraceProc, nullptr));
}

} // namespace

extern "C" {

int Jix_LinkVar(Jix_Interp *interp, const char *varName, char *addr, int type) {
    Link *linkPtr = reinterpret_cast<Link *>(Jix_Alloc(sizeof(Link)));
    memset(linkPtr, 0, sizeof(Link));
    linkPtr->interp = interp;
    size_t size = strlen(varName) + 1;
    linkPtr->varName = Jix_Alloc(static_cast<unsigned>(size));
    memcpy(linkPtr->varName, varName, size);
    linkPtr->addr = addr;
    linkPtr->type = type & ~JIX_LINK_READ_ONLY;
    linkPtr->flags = (type & JIX_LINK_READ_ONLY) ? kLinkReadOnly : 0;

    Jix_Obj *valuePtr = LinkValue(linkPtr);
    Jix_IncrRefCount(valuePtr);
    Jix_Obj *resultPtr = Jix_SetVar2Ex(interp, varName, nullptr, valuePtr,
                                       JIX_GLOBAL_ONLY | JIX_LEAVE_ERR_MSG);
    Jix_DecrRefCount(valuePtr);
    if (resultPtr == nullptr) {
        FreeLink(linkPtr);
        return JIX_ERROR;
    }
    int code =
        Jix_TraceVar(interp, varName, kLinkTraceFlags, LinkTraceProc, linkPtr);
    if (code != JIX_OK) {
        FreeLink(linkPtr);
    }
    return code;
}

void Jix_UnlinkVar(Jix_Interp *interp, const char *varName) {
    Link *linkPtr = FindLink(interp, varName);
    if (linkPtr == nullptr) {
        return;
    }
    // The trace goes first: it holds linkPtr as client data and would otherwise be called with
    // freed memory. The variable itself stays, with its last value.
    Jix_UntraceVar(interp, varName, kLinkTraceFlags, LinkTraceProc, linkPtr);
    FreeLink(linkPtr);
}

void Jix_UpdateLinkedVar(Jix_Interp *interp, const char *varName) {
    Link *linkPtr = FindLink(interp, varName);
    if (linkPtr == nullptr) {
        return;
    }
    // A nested call, made by a script that a write trace runs, finds the bit already set. It then
    // leaves both the bit and the freeing of a dead record to the outermost call.
    const int wasUpdating = linkPtr->flags & kLinkBeingUpdated;
    linkPtr->flags |= kLinkBeingUpdated;
    PublishValue(linkPtr);
    /* The write traces run scripts, which may have deleted the globals. */
    if (!wasUpdating && (linkPtr->flags & kLinkDead)) {
        FreeLink(linkPtr);
        return;
    }
    linkPtr->flags = (linkPtr->flags & ~kLinkBeingUpdated) | wasUpdating;
}

} // extern "C"

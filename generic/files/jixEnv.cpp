/*
 * jixEnv.cpp --
 *
 *	The env array: every interpreter's global `env` mirrors the process
 *	environment through one variable trace. Reads fetch the current value
 *	(so a change made from C is seen), writes and unsets change the
 *	environment, and array-wide operations rebuild the array first. The
 *	environment holds its strings in the system encoding; the array holds
 *	UTF-8.
 *
 *	Some C libraries keep the very string given to putenv. The strings
 *	this module handed over and the environment still uses are kept in
 *	the owned-string list, so that each is freed once it is replaced and
 *	none is freed while in use. Empty slots are NULL and follow the used
 *	ones.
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

constexpr int kEnvTraceFlags = JIX_GLOBAL_ONLY | JIX_TRACE_READS |
                               JIX_TRACE_WRITES | JIX_TRACE_UNSETS |
                               JIX_TRACE_ARRAY;
constexpr int kOwnedGrowth = 5;

char **ownedStrings = nullptr;
int ownedSize = 0;

/* Notes that newString (or nothing) now takes oldString's place. */
void ReplaceOwnedString(char *oldString, char *newString) {
    int i = 0;
    while (i < ownedSize && ownedStrings[i] != nullptr &&
           ownedStrings[i] != oldString) {
        i++;
    }
    if (i < ownedSize) {
        Jix_Free(ownedStrings[i]);
        if (newString != nullptr) {
            ownedStrings[i] = newString;
        } else {
            memmove(ownedStrings + i, ownedStrings + i + 1,
                    sizeof(char *) * static_cast<size_t>(ownedSize - i - 1));
            ownedStrings[ownedSize - 1] = nullptr;
        }
        return;
    }
    if (newString == nullptr) {
        return;
    }
    int size = ownedSize + kOwnedGrowth;
    char **grown = reinterpret_cast<char **>(
        Jix_Alloc(static_cast<unsigned>(sizeof(char *) * static_cast<size_t>(size))));
    memset(grown, 0, sizeof(char *) * static_cast<size_t>(size));
    if (ownedStrings != nullptr) {
        memcpy(grown, ownedStrings, sizeof(char *) * static_cast<size_t>(ownedSize));
        Jix_Free(reinterpret_cast<char *>(ownedStrings));
    }
    grown[ownedSize] = newString;
    ownedStrings = grown;
    ownedSize = size;
}

/* A copy of UTF-8 text in the system encoding, allocated for keeps. */
char *NativeCopy(const char *text, int length) {
    JixDString native;
    Jix_UtfToExternalDString(nullptr, text, length, native.get());
    char *copy = Jix_Alloc(static_cast<unsigned>(native.length() + 1));
    memcpy(copy, native.value(), static_cast<size_t>(native.length() + 1));
    return copy;
}

void EntryToUtf(const char *entry, Jix_DString *dsPtr) {
    Jix_ExternalToUtfDString(nullptr, entry, -1, dsPtr);
}

void SetVariable(const char *name, const char *value) {
    int nameLength;
    int index = JixpFindVariable(name, &nameLength);
    char *oldString = nullptr;
    if (index >= 0) {
        oldString = JixpGetEnviron()[index];
        JixDString entry;
        EntryToUtf(oldString, entry.get());
        if (strcmp(entry.value() + nameLength + 1, value) == 0) {
            return;
        }
    } else {
        nameLength = static_cast<int>(strlen(name));
    }
    JixDString text;
    text.append(name, nameLength);
    text.append("=", 1);
    text.append(value);
    char *handed = NativeCopy(text.value(), text.length());
    JixpPutEnv(handed);
    index = JixpFindVariable(name, &nameLength);
    if (index >= 0 && JixpGetEnviron()[index] == handed) {
        ReplaceOwnedString(oldString, handed);
    } else {
        Jix_Free(handed);
    }
}

void RemoveVariable(const char *name) {
    int nameLength;
    int index = JixpFindVariable(name, &nameLength);
    if (index < 0) {
        return;
    }
    char *oldString = JixpGetEnviron()[index];
    JixDString native;
    Jix_UtfToExternalDString(nullptr, name, nameLength, native.get());
    JixpUnsetEnv(native.value());
    /* The old string is out of the environment now; free it if it is ours. */
    ReplaceOwnedString(oldString, nullptr);
}

char *EnvTraceProc(ClientData, Jix_Interp *interp, const char *name1,
                   const char *name2, int flags) {
    if (flags & JIX_TRACE_ARRAY) {
        JixSetupEnv(interp);
        return nullptr;
    }
    if (name2 == nullptr) {
        return nullptr;
    }
    if (flags & JIX_TRACE_WRITES) {
        const char *value = Jix_GetVar2(interp, "env", name2, JIX_GLOBAL_ONLY);
        if (value != nullptr) {
            SetVariable(name2, value);
        }
    } else if (flags & JIX_TRACE_READS) {
        JixDString value;
        if (JixGetEnv(name2, value.get()) == nullptr) {
            return const_cast<char *>("no such variable");
        }
        Jix_SetVar2(interp, name1, name2, value.value(), 0);
    } else if (flags & JIX_TRACE_UNSETS) {
        RemoveVariable(name2);
    }
    return nullptr;
}

} // namespace

extern "C" {

void JixSetupEnv(Jix_Interp *interp) {
    Jix_UntraceVar2(interp, "env", nullptr, kEnvTraceFlags, EnvTraceProc,
                    nullptr);
    Jix_UnsetVar2(interp, "env", nullptr, JIX_GLOBAL_ONLY);
    char **entries = JixpGetEnviron();
    bool any = false;
    for (int i = 0; entries != nullptr && entries[i] != nullptr; i++) {
        JixDString entry;
        EntryToUtf(entries[i], entry.get());
        char *equals = strchr(entry.value(), '=');
        /* Windows keeps per-drive directories under names like "=C:". */
        if (equals == nullptr || equals == entry.value()) {
            continue;
        }
        *equals = '\0';
        Jix_SetVar2(interp, "env", entry.value(), equals + 1, JIX_GLOBAL_ONLY);
        any = true;
    }
    if (!any) {
        JixObjRef name(Jix_NewStringObj("::env", -1));
        /* An empty array: creating one in a fresh interpreter cannot fail. */
        (void)JixArraySet(interp, name.get(), nullptr);
        Jix_ResetResult(interp);
    }
    Jix_TraceVar2(interp, "env", nullptr, kEnvTraceFlags, EnvTraceProc,
                  nullptr);
}

const char *JixGetEnv(const char *name, Jix_DString *dsPtr) {
    Jix_DStringInit(dsPtr);
    int nameLength;
    int index = JixpFindVariable(name, &nameLength);
    if (index < 0) {
        return nullptr;
    }
    JixDString entry;
    EntryToUtf(JixpGetEnviron()[index], entry.get());
    if (entry.length() <= nameLength || entry.value()[nameLength] != '=') {
        return nullptr;
    }
    Jix_DStringAppend(dsPtr, entry.value() + nameLength + 1, -1);
    return Jix_DStringValue(dsPtr);
}

int Jix_PutEnv(const char *string) {
    if (string == nullptr) {
        return 0;
    }
    JixDString text;
    Jix_ExternalToUtfDString(nullptr, string, -1, text.get());
    char *equals = strchr(text.value(), '=');
    if (equals != nullptr && equals != text.value()) {
        *equals = '\0';
        SetVariable(text.value(), equals + 1);
    }
    return 0;
}

void JixFinalizeEnvironment(void) {
    if (ownedStrings != nullptr) {
        Jix_Free(reinterpret_cast<char *>(ownedStrings));
    }
    ownedStrings = nullptr;
    ownedSize = 0;
}

} // extern "C"

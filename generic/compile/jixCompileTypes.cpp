/*
 * jixCompileTypes.cpp --
 *
 *	The "bytecode" object type, whose internal representation is a
 *	compiled script. Values get it only from the script compiler, never by
 *	conversion from text, and they keep their string (the source).
 */

#include "jixInt.h"

namespace {

/* Compiled images are made by the compiler, not parsed from a string. */
int SetByteCodeFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    return JIX_ERROR;
}

} // namespace

extern "C" {

Jix_ObjType jixByteCodeType = {"bytecode", nullptr, nullptr, nullptr,
                               SetByteCodeFromAny};

} // extern "C"

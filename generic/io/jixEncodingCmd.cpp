/*
 * jixEncodingCmd.cpp --
 *
 *	The `encoding` command: lists the known encodings, converts between
 *	strings and the byte arrays of an external form, and reads or sets
 *	the system encoding. The conversions themselves live with the
 *	registry in generic/io/jixEncoding.cpp.
 */

#include "interp/jixInterp.h"
#include "io/jixEncodingInt.h"

namespace {

constexpr const char *kOptions[] = {"convertfrom", "convertto", "names",
                                    "system", nullptr};
enum Option { ConvertFrom, ConvertTo, Names, System };

/* The encoding named by `?encoding? data`: the system one for 3 words. */
bool ConversionArgs(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                    Jix_Encoding *encodingPtr) {
    if (objc != 3 && objc != 4) {
        Jix_WrongNumArgs(interp, 2, objv, "?encoding? data");
        return false;
    }
    const char *name =
        objc == 4 ? Jix_GetStringFromObj(objv[2], nullptr) : nullptr;
    *encodingPtr = Jix_GetEncoding(interp, name);
    return *encodingPtr != nullptr;
}

int Convert(Jix_Interp *interp, int objc, Jix_Obj *const objv[], bool toUtf) {
    Jix_Encoding encoding;
    if (!ConversionArgs(interp, objc, objv, &encoding)) {
        return JIX_ERROR;
    }
    Jix_Obj *dataPtr = objv[objc - 1];
    Jix_DString ds;
    int length;
    const char *src =
        toUtf ? reinterpret_cast<const char *>(
                    Jix_GetByteArrayFromObj(dataPtr, &length))
              : Jix_GetStringFromObj(dataPtr, &length);
    if (JixConvertToDStringChecked(interp, encoding, src, length, toUtf,
                                   &ds) != JIX_OK) {
        Jix_FreeEncoding(encoding);
        return JIX_ERROR;
    }
    if (toUtf) {
        Jix_SetObjResult(interp, Jix_NewStringObj(Jix_DStringValue(&ds),
                                                  Jix_DStringLength(&ds)));
    } else {
        Jix_SetObjResult(interp, Jix_NewByteArrayObj(
                                     reinterpret_cast<const unsigned char *>(
                                         Jix_DStringValue(&ds)),
                                     Jix_DStringLength(&ds)));
    }
    Jix_DStringFree(&ds);
    Jix_FreeEncoding(encoding);
    return JIX_OK;
}

} // namespace

int Jix_EncodingObjCmd(ClientData, Jix_Interp *interp, int objc,
                       Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], kOptions, "option", 0, &index) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    switch (static_cast<Option>(index)) {
    case ConvertFrom:
    case ConvertTo:
        return Convert(interp, objc, objv, index == ConvertFrom);
    case Names:
        if (objc > 2) {
            Jix_WrongNumArgs(interp, 2, objv, nullptr);
            return JIX_ERROR;
        }
        Jix_GetEncodingNames(interp);
        return JIX_OK;
    case System:
        if (objc > 3) {
            Jix_WrongNumArgs(interp, 2, objv, "?encoding?");
            return JIX_ERROR;
        }
        if (objc == 2) {
            Jix_SetResult(interp,
                          const_cast<char *>(Jix_GetEncodingName(nullptr)),
                          JIX_VOLATILE);
            return JIX_OK;
        }
        return Jix_SetSystemEncoding(interp,
                                     Jix_GetStringFromObj(objv[2], nullptr));
    }
    return JIX_OK;
}

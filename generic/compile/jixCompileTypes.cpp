/*
 * jixCompileTypes.cpp --
 *
 *	The bytecode image and the "bytecode" object type that holds it. An
 *	image is one heap block: header, code, literal pointers, exception
 *	ranges, aux data and the command-location map, the last encoded as
 *	four byte sequences (1 byte per value, or 0xFF and 4 bytes big-endian)
 *	that the precompiled-image loader reproduces bit for bit. This file
 *	builds images from a finished CompileEnv, frees them, and answers the
 *	engine's questions about them (which command is at a pc, which
 *	exception range encloses it).
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "vars/jixNamespace.h"

namespace {

constexpr unsigned char kWideMarker = 0xFF;

inline size_t Align8(size_t n) {
    return (n + 7) & ~static_cast<size_t>(7);
}

/* Whether a value of the map fits one byte (signed for source deltas). */
inline bool FitsUnsigned(int v) {
    return v >= 0 && v <= 127;
}
inline bool FitsSigned(int v) {
    /* -1 would be stored as 0xFF, which readers take for the wide marker. */
    return v >= -127 && v <= 127 && v != -1;
}

inline unsigned char *EncodeValue(unsigned char *p, int v, bool fits) {
    if (fits) {
        *p++ = (unsigned char)(v & 0xff);
    } else {
        *p++ = kWideMarker;
        JixStoreInt4AtPtr(v, p);
        p += 4;
    }
    return p;
}

/* Reads one map value and advances the cursor. */
inline int DecodeValue(const unsigned char *&p) {
    if (*p == kWideMarker) {
        int v = JixGetInt4AtPtr(p + 1);
        p += 5;
        return v;
    }
    return (int)(signed char)*p++;
}

/*
 * The four sequences of the map, in storage order: which field each holds,
 * whether it stores differences from the previous command, whether its
 * one-byte form is signed, and the check (if any) that the value is not
 * negative, with the end of the panic message naming it.
 */
struct MapSequence {
    int CommandLocation::*field;
    bool delta;
    bool isSigned;
    const char *badValue; /* NULL: negative values are fine */
    unsigned char *ByteCode::*start;
};

constexpr MapSequence kMapSequences[] = {
    {&CommandLocation::codeOffset, true, false, "bad code offset",
     &ByteCode::codeDeltaStart},
    {&CommandLocation::numCodeBytes, false, false, "bad code length",
     &ByteCode::codeLengthStart},
    {&CommandLocation::srcOffset, true, true, nullptr,
     &ByteCode::srcDeltaStart},
    {&CommandLocation::numSrcBytes, false, false, "bad source length",
     &ByteCode::srcLengthStart},
};

/*
 * Walks one sequence, checking each value; with p non-null also stores
 * it. Returns the sequence's size in bytes.
 */
int WalkSequence(const CompileEnv *envPtr, const MapSequence &seq,
                 const char *caller, unsigned char *p) {
    const CommandLocation *mapPtr = envPtr->cmdMapPtr;
    int prev = 0;
    int size = 0;
    for (int i = 0; i < envPtr->numCommands; i++) {
        int value = mapPtr[i].*seq.field;
        int stored = seq.delta ? value - prev : value;
        prev = value;
        if (seq.badValue != nullptr && stored < 0) {
            Jix_Panic("%s: %s", caller, seq.badValue);
        }
        bool fits = seq.isSigned ? FitsSigned(stored) : FitsUnsigned(stored);
        if (p != nullptr) {
            p = EncodeValue(p, stored, fits);
        }
        size += fits ? 1 : 5;
    }
    return size;
}

int GetCmdLocEncodingSize(CompileEnv *envPtr) {
    int size = 0;
    for (const MapSequence &seq : kMapSequences) {
        size += WalkSequence(envPtr, seq, "GetCmdLocEncodingSize", nullptr);
    }
    return size;
}

/* Writes the four sequences back to back from startPtr. */
void EncodeCmdLocMap(CompileEnv *envPtr, ByteCode *codePtr,
                     unsigned char *startPtr) {
    unsigned char *p = startPtr;
    for (const MapSequence &seq : kMapSequences) {
        codePtr->*seq.start = p;
        p += WalkSequence(envPtr, seq, "EncodeCmdLocMap", p);
    }
}

/* Copies n records to p; an image holds null for an empty array. */
template <typename T> T *CopyInto(unsigned char *p, const T *src, int n) {
    if (n == 0) {
        return nullptr;
    }
    memcpy(p, src, (size_t)n * sizeof(T));
    return reinterpret_cast<T *>(p);
}

/* ------------------------------------------------------------------------
 * The "bytecode" type.
 */

void FreeByteCodeInternalRep(Jix_Obj *objPtr) {
    ByteCode *codePtr = JixByteCodeOf(objPtr);
    objPtr->typePtr = nullptr;
    objPtr->internalRep.otherValuePtr = nullptr;
    JixReleaseByteCode(codePtr);
}

/* A duplicate is a plain string: it compiles anew where it is evaluated. */
void DupByteCodeInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr) {}

int SetByteCodeFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    return JixSetByteCodeFromAny(interp, objPtr, nullptr, nullptr);
}

} // namespace

extern "C" {

Jix_ObjType jixByteCodeType = {"bytecode", FreeByteCodeInternalRep,
                               DupByteCodeInternalRep, nullptr,
                               SetByteCodeFromAny};

void JixInitByteCodeObj(Jix_Obj *objPtr, CompileEnv *envPtr) {
    Interp *iPtr = envPtr->iPtr;
    int numLitObjects = envPtr->literalArrayNext;
    int numExceptRanges = envPtr->exceptArrayNext;
    int numAuxDataItems = envPtr->auxDataArrayNext;
    size_t codeBytes = (size_t)(envPtr->codeNext - envPtr->codeStart);
    size_t objArrayBytes = (size_t)numLitObjects * sizeof(Jix_Obj *);
    size_t exceptBytes = (size_t)numExceptRanges * sizeof(ExceptionRange);
    size_t auxBytes = (size_t)numAuxDataItems * sizeof(AuxData);
    int cmdLocBytes = GetCmdLocEncodingSize(envPtr);

    size_t totalSize = Align8(sizeof(ByteCode)) + Align8(codeBytes) +
                       Align8(objArrayBytes) + Align8(exceptBytes) +
                       auxBytes + (size_t)cmdLocBytes;
    unsigned char *block =
        reinterpret_cast<unsigned char *>(Jix_Alloc((unsigned int)totalSize));
    auto *codePtr = reinterpret_cast<ByteCode *>(block);

    Namespace *nsPtr = Jix_GetCurrentNamespace(AsPublic(iPtr));
    codePtr->interpHandle = JixHandlePreserve(iPtr->handle);
    codePtr->compileEpoch = iPtr->compileEpoch;
    codePtr->nsPtr = nsPtr;
    codePtr->nsEpoch = nsPtr->resolverEpoch;
    codePtr->refCount = 1;
    codePtr->flags = 0;
    codePtr->source = envPtr->source;
    codePtr->procPtr = envPtr->procPtr;
    codePtr->reserved = 0;
    codePtr->numCommands = envPtr->numCommands;
    codePtr->numSrcBytes = envPtr->numSrcBytes;
    codePtr->numCodeBytes = (int)codeBytes;
    codePtr->numLitObjects = numLitObjects;
    codePtr->numExceptRanges = numExceptRanges;
    codePtr->numAuxDataItems = numAuxDataItems;
    codePtr->numCmdLocBytes = cmdLocBytes;
    codePtr->maxExceptDepth = envPtr->maxExceptDepth;
    codePtr->maxStackDepth = envPtr->maxStackDepth;

    unsigned char *p = block + Align8(sizeof(ByteCode));
    codePtr->codeStart = p;
    memcpy(p, envPtr->codeStart, codeBytes);
    p += Align8(codeBytes);

    codePtr->objArrayPtr = reinterpret_cast<Jix_Obj **>(p);
    for (int i = 0; i < numLitObjects; i++) {
        codePtr->objArrayPtr[i] = envPtr->literalArrayPtr[i].objPtr;
    }
    p += Align8(objArrayBytes);

    codePtr->exceptArrayPtr =
        CopyInto(p, envPtr->exceptArrayPtr, numExceptRanges);
    p += Align8(exceptBytes);
    codePtr->auxDataArrayPtr =
        CopyInto(p, envPtr->auxDataArrayPtr, numAuxDataItems);
    p += auxBytes;

    EncodeCmdLocMap(envPtr, codePtr, p);

    if (objPtr->typePtr != nullptr &&
        objPtr->typePtr->freeIntRepProc != nullptr) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.otherValuePtr = codePtr;
    objPtr->typePtr = &jixByteCodeType;
}

void JixCleanupByteCode(ByteCode *codePtr) {
    auto *interp = static_cast<Jix_Interp *>(JixHandleGet(codePtr->interpHandle));
    if (interp != nullptr) {
        for (int i = 0; i < codePtr->numLitObjects; i++) {
            Jix_Obj *objPtr = codePtr->objArrayPtr[i];
            if (objPtr != nullptr) {
                JixReleaseLiteral(interp, objPtr);
            }
        }
    }
    for (int i = 0; i < codePtr->numAuxDataItems; i++) {
        AuxData *auxPtr = &codePtr->auxDataArrayPtr[i];
        if (auxPtr->type != nullptr && auxPtr->type->freeProc != nullptr) {
            auxPtr->type->freeProc(auxPtr->clientData);
        }
    }
    JixHandleRelease(codePtr->interpHandle);
    Jix_Free(reinterpret_cast<char *>(codePtr));
}

const char *FindCommandSourceForPc(const unsigned char *pc,
                                   ByteCode *codePtr, int *lengthPtr) {
    long off = (long)(pc - codePtr->codeStart);
    if (off < 0 || off >= codePtr->numCodeBytes) {
        return nullptr;
    }
    const unsigned char *codeDeltaNext = codePtr->codeDeltaStart;
    const unsigned char *codeLengthNext = codePtr->codeLengthStart;
    const unsigned char *srcDeltaNext = codePtr->srcDeltaStart;
    const unsigned char *srcLengthNext = codePtr->srcLengthStart;
    int codeOffset = 0;
    int srcOffset = 0;
    int bestDist = INT_MAX;
    bool found = false;
    int bestSrcOffset = 0;
    int bestSrcLength = 0;
    for (int i = 0; i < codePtr->numCommands; i++) {
        codeOffset += DecodeValue(codeDeltaNext);
        if (codeOffset > off) {
            break;
        }
        int codeLen = DecodeValue(codeLengthNext);
        srcOffset += DecodeValue(srcDeltaNext);
        int srcLen = DecodeValue(srcLengthNext);
        int codeEnd = codeOffset + codeLen - 1;
        if (off <= codeEnd) {
            int dist = (int)(off - codeOffset);
            if (dist <= bestDist) {
                bestDist = dist;
                found = true;
                bestSrcOffset = srcOffset;
                bestSrcLength = srcLen;
            }
        }
    }
    if (!found) {
        return nullptr;
    }
    if (lengthPtr != nullptr) {
        *lengthPtr = bestSrcLength;
    }
    return codePtr->source + bestSrcOffset;
}

ExceptionRange *FindEnclosingRange(const unsigned char *pc, int catchOnly,
                                   ByteCode *codePtr) {
    int off = (int)(pc - codePtr->codeStart);
    ExceptionRange *rangeArrayPtr = codePtr->exceptArrayPtr;
    int numRanges = codePtr->numExceptRanges;
    for (int level = codePtr->maxExceptDepth; level >= 0; level--) {
        for (int i = 0; i < numRanges; i++) {
            ExceptionRange *rangePtr = &rangeArrayPtr[i];
            if (rangePtr->nestingLevel != level) {
                continue;
            }
            int start = rangePtr->codeOffset;
            if (off >= start && off < start + rangePtr->numCodeBytes &&
                (!catchOnly || rangePtr->type == CATCH_EXCEPTION_RANGE)) {
                return rangePtr;
            }
        }
    }
    return nullptr;
}

} // extern "C"

/*
 * jixCompileEnv.cpp --
 *
 *	The state of one compilation (CompileEnv) and what every compiler
 *	emits into it besides plain instructions: the growable code, range,
 *	aux data and command-map arrays, forward-jump fixups that can grow a
 *	2-byte jump to 5 bytes after the fact, and the process-wide registry
 *	of aux data types with the one type the core defines ("ForeachInfo").
 *	All arrays start in the CompileEnv's own storage, so small scripts
 *	compile without heap traffic.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"

namespace {

/*
 * Doubles an array that lives in built-in storage or on the heap; the old
 * block is freed only when it was already on the heap.
 */
template <typename T>
void GrowArray(T *&array, int used, int &capacity, int &malloced) {
    int newCapacity = 2 * capacity;
    T *newArray = reinterpret_cast<T *>(
        Jix_Alloc((unsigned int)((size_t)newCapacity * sizeof(T))));
    memcpy(newArray, array, (size_t)used * sizeof(T));
    if (malloced) {
        Jix_Free(reinterpret_cast<char *>(array));
    }
    array = newArray;
    capacity = newCapacity;
    malloced = 1;
}

/* 2-byte and 5-byte opcodes of each jump kind. */
constexpr unsigned char kJump1Op[] = {INST_JUMP1, INST_JUMP_TRUE1,
                                      INST_JUMP_FALSE1};
// Both tables are indexed by JixJumpType, so their entries must stay in that enum's order. The
// same index must name the same kind of jump in each, because a fixup swaps one opcode for the
// other.
constexpr unsigned char kJump4Op[] = {INST_JUMP4, INST_JUMP_TRUE4,
                                      INST_JUMP_FALSE4};

/* ------------------------------------------------------------------------
 * The "ForeachInfo" aux data type.
 */

ClientData DupForeachInfo(ClientData clientData) {
    auto *srcPtr = static_cast<ForeachInfo *>(clientData);
    int numLists = srcPtr->numLists;
    auto *dupPtr =
        reinterpret_cast<ForeachInfo *>(Jix_Alloc(JixForeachInfoSize(numLists)));
    dupPtr->numLists = numLists;
    dupPtr->firstValueTemp = srcPtr->firstValueTemp;
    dupPtr->loopCtTemp = srcPtr->loopCtTemp;
    for (int i = 0; i < numLists; i++) {
        ForeachVarGroup *srcGroup = srcPtr->varLists[i];
        unsigned int size = JixForeachVarGroupSize(srcGroup->numVars);
        auto *dupGroup = reinterpret_cast<ForeachVarGroup *>(Jix_Alloc(size));
        memcpy(dupGroup, srcGroup, size);
        dupPtr->varLists[i] = dupGroup;
    }
    return dupPtr;
}

void FreeForeachInfo(ClientData clientData) {
    auto *infoPtr = static_cast<ForeachInfo *>(clientData);
    for (int i = 0; i < infoPtr->numLists; i++) {
        Jix_Free(reinterpret_cast<char *>(infoPtr->varLists[i]));
    }
    Jix_Free(reinterpret_cast<char *>(infoPtr));
}

/* ------------------------------------------------------------------------
 * The aux data type registry (process wide, one thread).
 */

bool auxDataTypeTableInitialized = false;
// Maps a type name to its AuxDataType pointer. It may be used only while
// auxDataTypeTableInitialized is true.
Jix_HashTable auxDataTypeTable;

} // namespace

extern "C" {

// Ties the type name to its duplicate and free procedures. JixInitAuxDataTypeTable registers the
// address of this object, so lookups return this very instance.
AuxDataType jixForeachInfoType = {"ForeachInfo", DupForeachInfo,
                                  FreeForeachInfo};

/* ------------------------------------------------------------------------
 * The compile environment.
 */

void JixInitCompileEnv(Jix_Interp *interp, CompileEnv *envPtr,
                       const char *string, int numBytes) {
    Interp *iPtr = AsInterp(interp);
    envPtr->iPtr = iPtr;
    envPtr->source = string;
    envPtr->numSrcBytes = numBytes;
    envPtr->procPtr = iPtr->compiledProcPtr;
    envPtr->numCommands = 0;
    envPtr->exceptDepth = 0;
    envPtr->maxExceptDepth = 0;
    envPtr->maxStackDepth = 0;
    JixInitLiteralTable(&envPtr->localLitTable);
    envPtr->exprIsJustVarRef = 0;
    envPtr->exprIsComparison = 0;

    envPtr->codeStart = envPtr->staticCodeSpace;
    envPtr->codeNext = envPtr->codeStart;
    envPtr->codeEnd = envPtr->codeStart + COMPILEENV_INIT_CODE_BYTES;
    envPtr->mallocedCodeArray = 0;

    envPtr->literalArrayPtr = envPtr->staticLiteralSpace;
    envPtr->literalArrayNext = 0;
    envPtr->literalArrayEnd = COMPILEENV_INIT_NUM_OBJECTS;
    envPtr->mallocedLiteralArray = 0;

    envPtr->exceptArrayPtr = envPtr->staticExceptArraySpace;
    envPtr->exceptArrayNext = 0;
    envPtr->exceptArrayEnd = COMPILEENV_INIT_EXCEPT_RANGES;
    envPtr->mallocedExceptArray = 0;

    envPtr->cmdMapPtr = envPtr->staticCmdMapSpace;
    envPtr->cmdMapEnd = COMPILEENV_INIT_CMD_MAP_SIZE;
    envPtr->mallocedCmdMap = 0;

    envPtr->auxDataArrayPtr = envPtr->staticAuxDataArraySpace;
    envPtr->auxDataArrayNext = 0;
    envPtr->auxDataArrayEnd = COMPILEENV_INIT_AUX_DATA_SIZE;
    envPtr->mallocedAuxDataArray = 0;
    envPtr->lastEmptyPushOffset = -1;
}

void JixFreeCompileEnv(CompileEnv *envPtr) {
    if (envPtr->mallocedCodeArray) {
        Jix_Free(reinterpret_cast<char *>(envPtr->codeStart));
    }
    if (envPtr->mallocedLiteralArray) {
        Jix_Free(reinterpret_cast<char *>(envPtr->literalArrayPtr));
    }
    if (envPtr->mallocedExceptArray) {
        Jix_Free(reinterpret_cast<char *>(envPtr->exceptArrayPtr));
    }
    if (envPtr->mallocedCmdMap) {
        Jix_Free(reinterpret_cast<char *>(envPtr->cmdMapPtr));
    }
    if (envPtr->mallocedAuxDataArray) {
        Jix_Free(reinterpret_cast<char *>(envPtr->auxDataArrayPtr));
    }
}

void JixExpandCodeArray(CompileEnv *envPtr) {
    size_t used = (size_t)(envPtr->codeNext - envPtr->codeStart);
    size_t newBytes = 2 * (size_t)(envPtr->codeEnd - envPtr->codeStart);
    auto *newCode =
        reinterpret_cast<unsigned char *>(Jix_Alloc((unsigned int)newBytes));
    memcpy(newCode, envPtr->codeStart, used);
    if (envPtr->mallocedCodeArray) {
        Jix_Free(reinterpret_cast<char *>(envPtr->codeStart));
    }
    envPtr->codeStart = newCode;
    envPtr->codeNext = newCode + used;
    envPtr->codeEnd = newCode + newBytes;
    envPtr->mallocedCodeArray = 1;
}

// Returns an index, not a pointer, because a later call may move the array.
int JixCreateExceptRange(ExceptionRangeType type, CompileEnv *envPtr) {
    if (envPtr->exceptArrayNext >= envPtr->exceptArrayEnd) {
        GrowArray(envPtr->exceptArrayPtr, envPtr->exceptArrayNext,
                  envPtr->exceptArrayEnd, envPtr->mallocedExceptArray);
    }
    int index = envPtr->exceptArrayNext++;
    ExceptionRange *rangePtr = &envPtr->exceptArrayPtr[index];
    rangePtr->type = type;
    rangePtr->nestingLevel = envPtr->exceptDepth;
    // -1 marks an offset or length not yet known; callers fill these in as the code is laid out.
    rangePtr->codeOffset = -1;
    rangePtr->numCodeBytes = -1;
    rangePtr->breakOffset = -1;
    rangePtr->continueOffset = -1;
    rangePtr->catchOffset = -1;
    return index;
}

// The entry takes the client data pointer as given, without calling the type's duplicate
// procedure. The returned index stays valid when the array grows.
int JixCreateAuxData(ClientData clientData, AuxDataType *typePtr,
                     CompileEnv *envPtr) {
    if (envPtr->auxDataArrayNext >= envPtr->auxDataArrayEnd) {
        GrowArray(envPtr->auxDataArrayPtr, envPtr->auxDataArrayNext,
                  envPtr->auxDataArrayEnd, envPtr->mallocedAuxDataArray);
    }
    int index = envPtr->auxDataArrayNext++;
    envPtr->auxDataArrayPtr[index].type = typePtr;
    envPtr->auxDataArrayPtr[index].clientData = clientData;
    return index;
}

/* ------------------------------------------------------------------------
 * Command locations.
 */

void EnterCmdStartData(CompileEnv *envPtr, int cmdIndex, int srcOffset,
                       int codeOffset) {
    // numCommands must already count this command, so the caller increments it before entering the
    // start data.
    if (cmdIndex < 0 || cmdIndex >= envPtr->numCommands) {
        Jix_Panic("EnterCmdStartData: bad command index %d\n", cmdIndex);
        return;
    }
    while (cmdIndex >= envPtr->cmdMapEnd) {
        // cmdMapEnd serves as both used count and capacity, so the whole map is copied. The count
        // is passed by value and is unaffected when GrowArray updates the capacity. The loop
        // repeats the doubling until cmdIndex fits.
        GrowArray(envPtr->cmdMapPtr, envPtr->cmdMapEnd, envPtr->cmdMapEnd,
                  envPtr->mallocedCmdMap);
    }
    // Commands must be entered in index order, since the preceding entry is read here. Equal
    // offsets are accepted: after a command at offset 10, the next may start at 10 or 12 but not
    // at 9.
    if (cmdIndex > 0 &&
        codeOffset < envPtr->cmdMapPtr[cmdIndex - 1].codeOffset) {
        Jix_Panic("EnterCmdStartData: cmd map not sorted by code offset");
        return;
    }
    CommandLocation *locPtr = &envPtr->cmdMapPtr[cmdIndex];
    locPtr->codeOffset = codeOffset;
    locPtr->srcOffset = srcOffset;
    // Both lengths stay -1 until EnterCmdExtentData supplies them once the command has been
    // compiled.
    locPtr->numSrcBytes = -1;
    locPtr->numCodeBytes = -1;
}

void EnterCmdExtentData(CompileEnv *envPtr, int cmdIndex, int numSrcBytes,
                        int numCodeBytes) {
    if (cmdIndex < 0 || cmdIndex >= envPtr->numCommands) {
        Jix_Panic("EnterCmdExtentData: bad command index %d\n", cmdIndex);
        return;
    }
    // EnterCmdStartData grows the map to cover its index, so an index beyond the capacity cannot
    // have had start data entered.
    if (cmdIndex >= envPtr->cmdMapEnd) {
        Jix_Panic("EnterCmdExtentData: missing start data for command %d\n",
                  cmdIndex);
        return;
    }
    CommandLocation *locPtr = &envPtr->cmdMapPtr[cmdIndex];
    locPtr->numSrcBytes = numSrcBytes;
    locPtr->numCodeBytes = numCodeBytes;
}

/* ------------------------------------------------------------------------
 * Forward jumps.
 */

void JixInitJumpFixupArray(JumpFixupArray *fixupArrayPtr) {
    // Points into the structure itself, so an initialised JumpFixupArray must not be copied
    // bytewise.
    fixupArrayPtr->fixup = fixupArrayPtr->staticFixupSpace;
    fixupArrayPtr->next = 0;
    fixupArrayPtr->end = JUMPFIXUP_INIT_ENTRIES - 1;
    fixupArrayPtr->mallocedArray = 0;
}

void JixExpandJumpFixupArray(JumpFixupArray *fixupArrayPtr) {
    int newElems = 2 * (fixupArrayPtr->end + 1);
    auto *newArray = reinterpret_cast<JumpFixup *>(
        Jix_Alloc((unsigned int)((size_t)newElems * sizeof(JumpFixup))));
    memcpy(newArray, fixupArrayPtr->fixup,
           (size_t)fixupArrayPtr->next * sizeof(JumpFixup));
    if (fixupArrayPtr->mallocedArray) {
        Jix_Free(reinterpret_cast<char *>(fixupArrayPtr->fixup));
    }
    fixupArrayPtr->fixup = newArray;
    fixupArrayPtr->end = newElems;
    fixupArrayPtr->mallocedArray = 1;
}

void JixFreeJumpFixupArray(JumpFixupArray *fixupArrayPtr) {
    if (fixupArrayPtr->mallocedArray) {
        Jix_Free(reinterpret_cast<char *>(fixupArrayPtr->fixup));
    }
}

// Records the position before emitting, so codeOffset is that of the opcode itself. The command
// and range counts saved here are the indexes of the first ones created after the jump, which are
// those a later growth must shift. The operand 0 is a placeholder until JixFixupForwardJump runs.
void JixEmitForwardJump(CompileEnv *envPtr, JixJumpType jumpType,
                        JumpFixup *jumpFixupPtr) {
    jumpFixupPtr->jumpType = jumpType;
    jumpFixupPtr->codeOffset = JixCurrCodeOffset(envPtr);
    jumpFixupPtr->cmdIndex = envPtr->numCommands;
    jumpFixupPtr->exceptIndex = envPtr->exceptArrayNext;
    JixEmitInst1(kJump1Op[jumpType], 0, envPtr);
}

// Patches the jump once its distance is known. Returns 0 if the 2-byte form was kept, or 1 if the
// code after it moved up by 3 bytes, in which case the caller must adjust any later offsets it
// holds itself.
int JixFixupForwardJump(CompileEnv *envPtr, JumpFixup *jumpFixupPtr,
                        int jumpDist, int distThreshold) {
    int jumpType = jumpFixupPtr->jumpType;
    // distThreshold must not exceed what the one-byte operand can hold.
    if (jumpDist <= distThreshold) {
        unsigned char *jumpPc = envPtr->codeStart + jumpFixupPtr->codeOffset;
        jumpPc[0] = kJump1Op[jumpType];
        JixStoreInt1AtPtr(jumpDist, jumpPc + 1);
        return 0;
    }

    /* Make room for the 4-byte offset and move the following code up. */
    if (envPtr->codeNext + 3 > envPtr->codeEnd) {
        JixExpandCodeArray(envPtr);
    }
    // Computed only after the possible expansion, which may have moved the code to another block.
    unsigned char *jumpPc = envPtr->codeStart + jumpFixupPtr->codeOffset;
    unsigned char *after = jumpPc + 2;
    // Source and destination overlap, so memmove is required. The gap turns the 1-byte operand
    // into 4 bytes.
    memmove(after + 3, after, (size_t)(envPtr->codeNext - after));
    envPtr->codeNext += 3;
    jumpPc[0] = kJump4Op[jumpType];
    // The target moved along with the code after the jump, so the distance grows too: with a
    // threshold of 127, a distance of 200 is stored as 203.
    JixStoreInt4AtPtr(jumpDist + 3, jumpPc + 1);

    // If 4 commands existed when the jump was emitted and there are 7 now, entries 4 to 6 start
    // after it and shift; earlier ones keep their offsets.
    for (int k = jumpFixupPtr->cmdIndex; k < envPtr->numCommands; k++) {
        envPtr->cmdMapPtr[k].codeOffset += 3;
    }
    for (int k = jumpFixupPtr->exceptIndex; k < envPtr->exceptArrayNext;
         k++) {
        ExceptionRange *rangePtr = &envPtr->exceptArrayPtr[k];
        rangePtr->codeOffset += 3;
        switch (rangePtr->type) {
        case LOOP_EXCEPTION_RANGE:
            rangePtr->breakOffset += 3;
            // -1 means the loop has no continue target; adding 3 would turn that marker into 2,
            // which looks like a real offset.
            if (rangePtr->continueOffset != -1) {
                rangePtr->continueOffset += 3;
            }
            break;
        case CATCH_EXCEPTION_RANGE:
            rangePtr->catchOffset += 3;
            break;
        default:
            Jix_Panic("JixFixupForwardJump: bad ExceptionRange type %d\n",
                      rangePtr->type);
        }
    }
    return 1;
}

/* ------------------------------------------------------------------------
 * Aux data types.
 */

void JixInitAuxDataTypeTable(void) {
    if (auxDataTypeTableInitialized) {
        return;
    }
    Jix_InitHashTable(&auxDataTypeTable, JIX_STRING_KEYS);
    // Must be set before registering, because JixRegisterAuxDataType calls back into this function
    // while the flag is false and would recurse without end.
    auxDataTypeTableInitialized = true;
    JixRegisterAuxDataType(&jixForeachInfoType);
}

// Stores the pointer rather than a copy, so the type must outlive its registration. isNew is
// ignored, so registering a name again replaces the earlier type.
void JixRegisterAuxDataType(AuxDataType *typePtr) {
    if (!auxDataTypeTableInitialized) {
        JixInitAuxDataTypeTable();
    }
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(&auxDataTypeTable, typePtr->name, &isNew);
    Jix_SetHashValue(hPtr, typePtr);
}

// Returns null for an unregistered name. The first lookup builds the table if needed, so
// ForeachInfo can be found without prior setup.
AuxDataType *JixGetAuxDataType(const char *typeName) {
    if (!auxDataTypeTableInitialized) {
        JixInitAuxDataTypeTable();
    }
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&auxDataTypeTable, typeName);
    return hPtr ? static_cast<AuxDataType *>(Jix_GetHashValue(hPtr))
                : nullptr;
}

// Deletes the table but not the types it points to. Clearing the flag lets a later call rebuild
// it, though only with ForeachInfo; other types must be registered again.
void JixFinalizeAuxDataTypeTable(void) {
    if (auxDataTypeTableInitialized) {
        Jix_DeleteHashTable(&auxDataTypeTable);
        auxDataTypeTableInitialized = false;
    }
}

} // extern "C"

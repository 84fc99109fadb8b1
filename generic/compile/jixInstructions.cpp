/*
 * jixInstructions.cpp --
 *
 *	The instruction descriptor table (one row per opcode, generated from
 *	the instruction list in jixCompile.h so that numbers, names and
 *	sizes cannot drift apart) and the printers behind the compile and
 *	execution traces. Trace output is one stream: standard output.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "vars/jixProc.h"
#include "vars/jixVar.h"

#include <stdio.h>

namespace {

// Rows are indexed directly by opcode number, so the order of JIX_INSTRUCTION_LIST is the
// numbering. The last row has a null name and no operands; it closes the table and matches no
// opcode.
constexpr InstructionDesc kInstructionTable[] = {
#define JIX_OPCODE_DESC(e, n, b, c, k1, k2) {n, b, c, {k1, k2}},
    JIX_INSTRUCTION_LIST(JIX_OPCODE_DESC)
#undef JIX_OPCODE_DESC
    {nullptr, 0, 0, {OPERAND_NONE, OPERAND_NONE}}};

static_assert(sizeof(kInstructionTable) / sizeof(kInstructionTable[0]) ==
                  JIX_NUM_INSTRUCTIONS + 1,
              "one descriptor per opcode plus the closing one");
/* Opcodes are only ever added at the end. */
static_assert(JIX_NUM_INSTRUCTIONS == 74, "opcodes 0-73");
static_assert(INST_PUSH_RETURN_CODE == 72 && INST_RETURN_STK == 73 && INST_JUMP1 == 34 &&
                  INST_CALL_BUILTIN_FUNC1 == 62 && INST_BREAK == 65,
              "opcode numbers are part of the image format");

/* Descriptor sizes agree with the operand kinds. */
constexpr int OperandWidth(InstOperandType kind) {
    // Kinds with no encoded bytes, such as OPERAND_NONE, count as zero.
    return kind == OPERAND_INT1 || kind == OPERAND_UINT1   ? 1
           : kind == OPERAND_INT4 || kind == OPERAND_UINT4 ? 4
                                                           : 0;
}
// Runs at compile time over the real opcodes, leaving out the closing row. Each size starts at 1
// for the opcode byte, so an instruction with a one-byte and a four-byte operand must declare 1 +
// 1 + 4 = 6.
constexpr bool SizesConsistent() {
    for (int i = 0; i < JIX_NUM_INSTRUCTIONS; i++) {
        const InstructionDesc &d = kInstructionTable[i];
        int size = 1;
        for (int j = 0; j < d.numOperands; j++) {
            size += OperandWidth(d.opTypes[j]);
        }
        if (size != d.numBytes) {
            return false;
        }
    }
    return true;
}
static_assert(SizesConsistent(), "instruction sizes match their operands");

// Limit on source characters, applied to variable names and literals alike. Escapes are not
// counted, so 40 newlines print as 80 characters between the quotes.
constexpr int kLiteralPrintChars = 40;

/* The letter printed after a backslash for c, or NUL to print c itself. */
char EscapeLetter(char c) {
    constexpr struct {
        char c;
        char letter;
    } kEscapes[] = {{'\t', 't'}, {'\n', 'n'}, {'\v', 'v'},
                    {'\f', 'f'}, {'\r', 'r'}, {'"', '"'}};
    for (const auto &e : kEscapes) {
        if (e.c == c) {
            return e.letter;
        }
    }
    // NUL can mean "no escape" because no table entry uses it as its letter.
    return '\0';
}

// A range test, so it relies on the jump opcodes staying contiguous in the instruction list, from
// INST_JUMP1 to INST_JUMP_FALSE4.
bool IsJump(unsigned int op) {
    return op >= INST_JUMP1 && op <= INST_JUMP_FALSE4;
}

// Opcodes whose first operand is a local variable slot. An opcode left out here still prints, but
// with a bare number in place of the variable's name.
bool IsLocalVarOp(unsigned int op) {
    switch (op) {
    case INST_LOAD_SCALAR1:
    case INST_LOAD_SCALAR4:
    case INST_LOAD_ARRAY1:
    case INST_LOAD_ARRAY4:
    case INST_STORE_SCALAR1:
    case INST_STORE_SCALAR4:
    case INST_STORE_ARRAY1:
    case INST_STORE_ARRAY4:
        return true;
    default:
        return false;
    }
}

/* The CompiledLocal in slot #index of a procedure, or null. */
CompiledLocal *LocalAt(Proc *procPtr, unsigned int index) {
    // Locals form a linked list, so slot 2 is reached by following two next links. A list shorter
    // than index yields null.
    CompiledLocal *localPtr = procPtr->firstLocal;
    for (unsigned int i = 0; localPtr != nullptr && i < index; i++) {
        localPtr = localPtr->next;
    }
    return localPtr;
}

void PrintLocalOperand(ByteCode *codePtr, unsigned int index) {
    Proc *procPtr = codePtr->procPtr;
    if (procPtr == nullptr) {
        /* Code outside procedures never addresses locals by slot. */
        printf("%u ", index);
        return;
    }
    unsigned int numLocals = (unsigned int)procPtr->numCompiledLocals;
    // The bound is checked before the walk, and a null result covers both an index out of range
    // and a list shorter than its count.
    CompiledLocal *localPtr =
        index < numLocals ? LocalAt(procPtr, index) : nullptr;
    if (localPtr == nullptr) {
        Jix_Panic("JixPrintInstruction: bad local var index %u (%u locals)\n",
                  index, numLocals);
        return;
    }
    // Temporaries are shown by slot number alone; their name field is not read.
    if (localPtr->flags & VAR_TEMPORARY) {
        printf("%u\t# temp var %u", index, index);
        return;
    }
    printf("%u\t# var ", index);
    int length = localPtr->nameLength;
    JixPrintSource(stdout, localPtr->name,
                   length < kLiteralPrintChars ? length : kLiteralPrintChars);
}

void PrintLiteralOperand(ByteCode *codePtr, unsigned int index) {
    printf("%u  \t# ", index);
    // An index beyond the literal array becomes null and prints as an empty quoted string, whereas
    // a bad local slot panics.
    Jix_Obj *objPtr = index < (unsigned int)codePtr->numLitObjects
                          ? codePtr->objArrayPtr[index]
                          : nullptr;
    JixPrintObject(stdout, objPtr, kLiteralPrintChars);
}

} // namespace

extern "C" {

const InstructionDesc *JixGetInstructionTable(void) {
    return kInstructionTable;
}

// Prints at most maxChars characters in quotes, stopping early at a NUL, with special characters
// escaped so that a literal stays on one trace line. The outFile argument is ignored: the pieces
// must land in the same stream as the surrounding printf calls to keep their order.
void JixPrintSource(FILE *outFile, const char *string, int maxChars) {
    (void)outFile;
    if (string == nullptr) {
        fputs("\"\"", stdout);
        return;
    }
    putchar('"');
    for (int i = 0; i < maxChars && string[i] != '\0'; i++) {
        char c = string[i];
        char escape = EscapeLetter(c);
        if (escape != '\0') {
            putchar('\\');
            putchar(escape);
        } else {
            putchar(c);
        }
    }
    putchar('"');
}

void JixPrintObject(FILE *outFile, Jix_Obj *objPtr, int maxChars) {
    if (objPtr == nullptr) {
        JixPrintSource(outFile, nullptr, 0);
        return;
    }
    int length;
    const char *bytes = Jix_GetStringFromObj(objPtr, &length);
    JixPrintSource(outFile, bytes, length < maxChars ? length : maxChars);
}

// Prints one instruction and returns its length in bytes, which the caller adds to pc to reach the
// next one.
int JixPrintInstruction(ByteCode *codePtr, const unsigned char *pc) {
    unsigned int opCode = *pc;
    unsigned int pcOffset = (unsigned int)(pc - codePtr->codeStart);
    if (opCode > LAST_INST_OPCODE) {
        /* Only a damaged image gets here; the engine stops on it next. */
        printf("(%u) unknown opcode %u\n", pcOffset, opCode);
        // One byte is the least step that still lets a listing loop move forward.
        return 1;
    }
    const InstructionDesc &desc = kInstructionTable[opCode];
    printf("(%u) %s ", pcOffset, desc.name);
    const unsigned char *operandPtr = pc + 1;
    for (int i = 0; i < desc.numOperands; i++) {
        // Only the first operand can be a jump distance, literal index or variable slot; later
        // ones print as plain numbers.
        bool first = i == 0;
        switch (desc.opTypes[i]) {
        case OPERAND_INT1:
        case OPERAND_INT4: {
            bool wide = desc.opTypes[i] == OPERAND_INT4;
            int operand = wide ? JixGetInt4AtPtr(operandPtr)
                               : JixGetInt1AtPtr(operandPtr);
            // The step must equal the width just read, or the next operand would be decoded from
            // the wrong byte.
            operandPtr += wide ? 4 : 1;
            if (first && IsJump(opCode)) {
                // Distances count from the jump's own opcode byte, not from the following
                // instruction. Unsigned wraparound handles backward jumps: at pc 20 an operand of
                // -5 gives 15.
                printf("%d  \t# pc %u", operand, pcOffset + (unsigned)operand);
            } else {
                printf("%d", operand);
            }
            break;
        }
        case OPERAND_UINT1:
        case OPERAND_UINT4: {
            bool wide = desc.opTypes[i] == OPERAND_UINT4;
            unsigned int operand = wide ? JixGetUInt4AtPtr(operandPtr)
                                        : JixGetUInt1AtPtr(operandPtr);
            operandPtr += wide ? 4 : 1;
            if (first && (opCode == INST_PUSH1 || opCode == INST_PUSH4)) {
                PrintLiteralOperand(codePtr, operand);
            } else if (first && IsLocalVarOp(opCode)) {
                PrintLocalOperand(codePtr, operand);
            } else {
                printf("%u ", operand);
            }
            break;
        }
        case OPERAND_NONE:
            break;
        }
    }
    putchar('\n');
    return desc.numBytes;
}

void JixPrintByteCodeObj(Jix_Interp *interp, Jix_Obj *objPtr) {
    (void)interp;
    // The type test must come before JixByteCodeOf, since only this type holds a ByteCode. Other
    // objects print nothing.
    if (objPtr->typePtr != &jixByteCodeType) {
        return;
    }
    ByteCode *codePtr = JixByteCodeOf(objPtr);
    printf("ByteCode: %d commands, %d source bytes, %d code bytes, "
           "%d literals, %d ranges, %d aux, stack %d, depth %d\n",
           codePtr->numCommands, codePtr->numSrcBytes, codePtr->numCodeBytes,
           codePtr->numLitObjects, codePtr->numExceptRanges,
           codePtr->numAuxDataItems, codePtr->maxStackDepth,
           codePtr->maxExceptDepth);
    for (int i = 0; i < codePtr->numExceptRanges; i++) {
        const ExceptionRange &r = codePtr->exceptArrayPtr[i];
        // The printed pc range is inclusive: offset 10 with 6 code bytes shows as 10-15.
        printf("  range %d: %s level %d, pc %d-%d, break %d, continue %d, "
               "catch %d\n",
               i, r.type == CATCH_EXCEPTION_RANGE ? "catch" : "loop",
               r.nestingLevel, r.codeOffset, r.codeOffset + r.numCodeBytes - 1,
               r.breakOffset, r.continueOffset, r.catchOffset);
    }
    const unsigned char *pc = codePtr->codeStart;
    const unsigned char *end = pc + codePtr->numCodeBytes;
    // Instructions vary in length, so the listing must start at codeStart and advance by each
    // returned size. That size is at least 1, so the loop ends.
    while (pc < end) {
        printf("  ");
        pc += JixPrintInstruction(codePtr, pc);
    }
    fflush(stdout);
}

} // extern "C"

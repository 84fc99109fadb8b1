/*
 * jixEncEscape.cpp --
 *
 *	Escape-driven encodings: a list of table encodings, each selected in
 *	the byte stream by its escape sequence, with optional sequences that
 *	open and close the whole text. The conversion state is the index of
 *	the sub-table in effect. Sub-tables are loaded together with the
 *	escape encoding, so a file that names a missing or unsuitable table
 *	is rejected as invalid instead of failing in the middle of a
 *	conversion.
 */

#include "io/jixEncLoadInt.h"
#include "io/jixEncodingInt.h"

#include <string.h>

namespace {

// One less than the 16-byte arrays that hold sequences, which leaves room for the terminator;
// kMaxTableName relates to the 32-byte name array in the same way.
constexpr int kMaxSequence = 15;
constexpr int kMaxTableName = 31;

struct EscapeSubTable {
    unsigned sequenceLen;
    char sequence[16];
    char name[32];
    Jix_Encoding encoding; /* NULL until loaded */
};

// The whole record is one block: subTables runs past its declared single element into extra space
// sized by JixLoadEscapeEncoding, so one ckfree releases it. prefixBytes marks the first byte of
// every non-empty sequence and is indexed by unsigned byte value.
struct EscapeEncodingData {
    int initLen;
    char init[16];
    int finalLen;
    char final[16];
    char prefixBytes[256];
    int numSubTables;
    EscapeSubTable subTables[1]; /* numSubTables of them */
};

// Written only by LoadSubTables and read from outside through JixEscapeLoadInProgress.
bool loadingSubTables = false;

/* Copies at most `max` bytes of `text` into `dst`, terminated. */
int CopyCut(char *dst, const char *text, int max) {
    int length = static_cast<int>(strlen(text));
    // Longer text is cut without an error, so a 20-byte sequence is stored and later matched as
    // its first 15 bytes. The returned length is the stored one, not that of `text`.
    if (length > max) {
        length = max;
    }
    memcpy(dst, text, static_cast<size_t>(length));
    dst[length] = '\0';
    return length;
}

/* The table data of sub-table `i`; every sub-table is loaded up front. */
const TableEncodingData *SubTable(const EscapeEncodingData *dataPtr, int i) {
    const TableEncodingData *tablePtr =
        JixTableEncodingData(dataPtr->subTables[i].encoding);
    // LoadSubTables has already rejected anything that is not a table encoding, so this guards an
    // invariant rather than reporting bad input.
    if (tablePtr == nullptr) {
        Jix_Panic("EscapeToUtfProc: invalid sub table");
    }
    return tablePtr;
}

// Maps a state outside the sub-table range to 0: with two sub-tables, states 0 and 1 are kept
// while -1 and 5 become 0. Index 0 exists because loading fails when there are no sub-tables.
inline int ValidState(const EscapeEncodingData *dataPtr, int state) {
    return state >= 0 && state < dataPtr->numSubTables ? state : 0;
}

enum class Match { None, Partial, Full };

Match MatchSequence(const unsigned char *p, int avail, const char *sequence,
                    int length) {
    // An unset sequence has length 0, and comparing zero bytes would count as a full match that
    // consumes nothing. EscapeToUtfProc would then mistake it for an unknown sequence.
    if (length <= 0) {
        return Match::None;
    }
    // Compares only the bytes at hand. With a three-byte sequence and two equal bytes available, n
    // is 2 and the result is Partial; a differing byte gives None at once.
    int n = length < avail ? length : avail;
    if (memcmp(p, sequence, static_cast<size_t>(n)) != 0) {
        return Match::None;
    }
    return n == length ? Match::Full : Match::Partial;
}

/*
 * Recognises the escape sequence at `p`: returns its length (0: none) and
 * switches *statePtr for a sub-table sequence; *partialPtr tells whether
 * some sequence might still match once more bytes arrive.
 */
int RecogniseEscape(const EscapeEncodingData *dataPtr, const unsigned char *p,
                    int avail, int *statePtr, bool *partialPtr) {
    *partialPtr = false;
    // The opening and closing sequences are tried first, and a full match on either leaves
    // *statePtr unchanged, so the caller just steps over them.
    const char *fixed[2] = {dataPtr->init, dataPtr->final};
    const int fixedLen[2] = {dataPtr->initLen, dataPtr->finalLen};
    for (int i = 0; i < 2; i++) {
        Match m = MatchSequence(p, avail, fixed[i], fixedLen[i]);
        if (m == Match::Full) {
            return fixedLen[i];
        }
        *partialPtr |= m == Match::Partial;
    }
    // The first full match in file order wins, so a sequence that is the beginning of a later one
    // hides the later one. *partialPtr may already be true when a length is returned, which is why
    // callers test the length first.
    for (int i = 0; i < dataPtr->numSubTables; i++) {
        const EscapeSubTable &sub = dataPtr->subTables[i];
        int length = static_cast<int>(sub.sequenceLen);
        Match m = MatchSequence(p, avail, sub.sequence, length);
        if (m == Match::Full) {
            *statePtr = i;
            return length;
        }
        *partialPtr |= m == Match::Partial;
    }
    return 0;
}

// Gives the distance to skip over an unrecognised escape. With an opening sequence of 0 bytes, a
// closing one of 1 and sub-table sequences of 3 and 4, the answer is 4; the floor of 1 makes sure
// the skip moves forward.
int LongestSequence(const EscapeEncodingData *dataPtr) {
    int longest = dataPtr->initLen > dataPtr->finalLen ? dataPtr->initLen
                                                       : dataPtr->finalLen;
    for (int i = 0; i < dataPtr->numSubTables; i++) {
        int length = static_cast<int>(dataPtr->subTables[i].sequenceLen);
        longest = length > longest ? length : longest;
    }
    return longest > 0 ? longest : 1;
}

int EscapeToUtfProc(ClientData clientData, const char *src, int srcLen,
                    int flags, Jix_EncodingState *statePtr, char *dst,
                    int dstLen, int *srcReadPtr, int *dstWrotePtr,
                    int *dstCharsPtr) {
    const auto *dataPtr = static_cast<const EscapeEncodingData *>(clientData);
    const auto *start = reinterpret_cast<const unsigned char *>(src);
    const unsigned char *p = start, *end = start + srcLen;
    char *dstStart = dst, *dstEnd = dst + dstLen;
    int state = (flags & JIX_ENCODING_START) ? 0 : ValidState(dataPtr, *statePtr);
    const TableEncodingData *tablePtr = SubTable(dataPtr, state);
    int result = JIX_OK, numChars = 0;
    while (p < end) {
        if (dstEnd - dst < JIX_UTF_MAX) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        unsigned char byte = *p;
        if (dataPtr->prefixBytes[byte]) {
            bool partial;
            int avail = static_cast<int>(end - p);
            int length = RecogniseEscape(dataPtr, p, avail, &state, &partial);
            if (length > 0) {
                p += length;
                tablePtr = SubTable(dataPtr, state);
                continue;
            }
            if (partial && !(flags & JIX_ENCODING_END)) {
                result = JIX_CONVERT_MULTIBYTE;
                break;
            }
            if (flags & JIX_ENCODING_STOPONERROR) {
                result = JIX_CONVERT_SYNTAX;
                break;
            }
            /*
             * The bytes skipped must not depend on where the input was
             * cut: short of them, wait for more unless this is the end.
             */
            int skip = LongestSequence(dataPtr);
            if (skip > avail && !(flags & JIX_ENCODING_END)) {
                result = JIX_CONVERT_MULTIBYTE;
                break;
            }
            p += skip < avail ? skip : avail;
            continue;
        }
        Jix_UniChar ch;
        int length = JixTableDecode(tablePtr, p, end, flags, &ch);
        if (length < 0) {
            result = length;
            break;
        }
        dst += JixPutUtf(ch, dst);
        p += length;
        numChars++;
    }
    *statePtr = state;
    *srcReadPtr = static_cast<int>(p - start);
    *dstWrotePtr = static_cast<int>(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

// Splits a character into page and entry: 0x20AC reads page 0x20, entry 0xAC. Pages the table
// lacks share the all-zero page, so the result is 0 for an unmapped character.
inline int Lookup(const TableEncodingData *tablePtr, Jix_UniChar ch) {
    return tablePtr->fromUnicode[ch >> 8][ch & 0xFF];
}

int EscapeFromUtfProc(ClientData clientData, const char *src, int srcLen,
                      int flags, Jix_EncodingState *statePtr, char *dst,
                      int dstLen, int *srcReadPtr, int *dstWrotePtr,
                      int *dstCharsPtr) {
    const auto *dataPtr = static_cast<const EscapeEncodingData *>(clientData);
    const char *srcStart = src, *srcEnd = src + srcLen;
    char *dstStart = dst, *dstEnd = dst + dstLen;
    int result = JIX_OK, numChars = 0;
    int state = ValidState(dataPtr, *statePtr);
    if (flags & JIX_ENCODING_START) {
        const EscapeSubTable &first = dataPtr->subTables[0];
        // The opening sequence and the escape of sub-table 0 are written together or not at all.
        // On too little room all counts are zero and *statePtr is untouched.
        int needed = dataPtr->initLen + static_cast<int>(first.sequenceLen);
        if (dstLen < needed) {
            *srcReadPtr = *dstWrotePtr = *dstCharsPtr = 0;
            return JIX_CONVERT_NOSPACE;
        }
        memcpy(dst, dataPtr->init, static_cast<size_t>(dataPtr->initLen));
        dst += dataPtr->initLen;
        memcpy(dst, first.sequence, first.sequenceLen);
        dst += first.sequenceLen;
        state = 0;
    }
    const TableEncodingData *tablePtr = SubTable(dataPtr, state);
    while (src < srcEnd) {
        // A character cut off at the end of this chunk is left unread unless the caller has said
        // that no more input follows.
        if (JixUtfWaitsForMore(src, srcEnd, flags)) {
            result = JIX_CONVERT_MULTIBYTE;
            break;
        }
        Jix_UniChar ch;
        int length = JixReadUtfChar(src, static_cast<int>(srcEnd - src), &ch);
        int code = Lookup(tablePtr, ch);
        int newState = state;
        bool announce = false;
        // Zero means unmapped except for the NUL character, whose own code is legitimately 0. The
        // current table is tried first, so a run of characters it can express needs no further
        // escapes.
        if (code == 0 && ch != 0) {
            announce = true;
            // Searches in file order and stops once a code is found; newState then holds the index
            // of the table that supplied it, because it is assigned in the same pass.
            for (int i = 0; i < dataPtr->numSubTables && code == 0; i++) {
                code = Lookup(SubTable(dataPtr, i), ch);
                newState = i;
            }
            if (code == 0) {
                if (flags & JIX_ENCODING_STOPONERROR) {
                    result = JIX_CONVERT_UNKNOWN;
                    break;
                }
                newState = state;
                code = tablePtr->fallback;
            }
        }
        const EscapeSubTable &sub = dataPtr->subTables[newState];
        const TableEncodingData *newTablePtr = SubTable(dataPtr, newState);
        // The high byte of the code decides its width under the table that will write it. If 0x30
        // is a prefix byte there, code 0x3021 goes out as the two bytes 0x30 0x21.
        bool twoBytes = newTablePtr->prefixBytes[code >> 8] != 0;
        int needed = (announce ? static_cast<int>(sub.sequenceLen) : 0) +
                     (twoBytes ? 2 : 1);
        // The escape and its character must fit together: a three-byte escape before a two-byte
        // character needs 5 bytes. Stopping here, before state and src change, lets the next call
        // repeat the character from the beginning.
        if (dstEnd - dst < needed) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        if (announce) {
            memcpy(dst, sub.sequence, sub.sequenceLen);
            dst += sub.sequenceLen;
        }
        if (twoBytes) {
            *dst++ = static_cast<char>(code >> 8);
        }
        *dst++ = static_cast<char>(code & 0xFF);
        // Committed only once the bytes are written, so the saved state describes what the output
        // really contains.
        state = newState;
        tablePtr = newTablePtr;
        src += length;
        numChars++;
    }
    // The closing sequence is added only after all source was converted. If it does not fit, the
    // source still counts as read and only the status tells that the closing sequence is
    // outstanding.
    if (result == JIX_OK && (flags & JIX_ENCODING_END)) {
        if (dstEnd - dst < dataPtr->finalLen) {
            result = JIX_CONVERT_NOSPACE;
        } else {
            memcpy(dst, dataPtr->final, static_cast<size_t>(dataPtr->finalLen));
            dst += dataPtr->finalLen;
        }
    }
    *statePtr = state;
    *srcReadPtr = static_cast<int>(src - srcStart);
    *dstWrotePtr = static_cast<int>(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

void EscapeFreeProc(ClientData clientData) {
    auto *dataPtr = static_cast<EscapeEncodingData *>(clientData);
    for (int i = 0; i < dataPtr->numSubTables; i++) {
        Jix_FreeEncoding(dataPtr->subTables[i].encoding);
    }
    Jix_Free(reinterpret_cast<char *>(dataPtr));
}

/* One parsed line of an escape file; false for lines to ignore. */
struct EscapeLine {
    int argc = 0;
    char **argv = nullptr;
    ~EscapeLine() { Jix_Free(reinterpret_cast<char *>(argv)); }
};

bool SplitEscapeLine(std::string_view text, EscapeLine *linePtr) {
    // The line is a slice of the file text without a terminator, so it is copied into a string
    // that Jix_SplitList can read.
    Jix_DString ds;
    Jix_DStringInit(&ds);
    Jix_DStringAppend(&ds, text.data(), static_cast<int>(text.size()));
    int code = Jix_SplitList(nullptr, Jix_DStringValue(&ds), &linePtr->argc,
                             &linePtr->argv);
    Jix_DStringFree(&ds);
    if (code != JIX_OK) {
        // Leaves the destructor of EscapeLine no stale value to free.
        linePtr->argv = nullptr;
        return false;
    }
    return linePtr->argc >= 2 && strcmp(linePtr->argv[0], "name") != 0;
}

/* Fetches every sub-table; false if one is missing or not a table. */
bool LoadSubTables(EscapeEncodingData *dataPtr) {
    // The earlier value is put back rather than false, so a nested call cannot clear the flag
    // while an outer load is still running.
    bool saved = loadingSubTables;
    loadingSubTables = true;
    bool ok = true;
    for (int i = 0; i < dataPtr->numSubTables; i++) {
        EscapeSubTable &sub = dataPtr->subTables[i];
        sub.encoding = Jix_GetEncoding(nullptr, sub.name);
        // Only the test is short-circuited: the remaining sub-tables are still fetched after a
        // failure, so every encoding field is filled in before EscapeFreeProc walks them.
        ok = ok && JixTableEncodingData(sub.encoding) != nullptr;
    }
    loadingSubTables = saved;
    return ok;
}

} // namespace

Jix_Encoding JixLoadEscapeEncoding(const char *name, std::string_view body) {
    /* Every line may name a sub-table: count them for the allocation. */
    int maxSubTables = 1;
    for (char c : body) {
        maxSubTables += c == '\n' ? 1 : 0;
    }
    size_t size = sizeof(EscapeEncodingData) +
                  static_cast<size_t>(maxSubTables) * sizeof(EscapeSubTable);
    auto *dataPtr = reinterpret_cast<EscapeEncodingData *>(
        Jix_Alloc(static_cast<unsigned>(size)));
    memset(dataPtr, 0, size);
    while (!body.empty()) {
        EscapeLine line;
        if (!SplitEscapeLine(JixNextLine(body), &line)) {
            continue;
        }
        const char *key = line.argv[0], *value = line.argv[1];
        if (strcmp(key, "init") == 0) {
            dataPtr->initLen = CopyCut(dataPtr->init, value, kMaxSequence);
        } else if (strcmp(key, "final") == 0) {
            dataPtr->finalLen = CopyCut(dataPtr->final, value, kMaxSequence);
        } else {
            EscapeSubTable &sub = dataPtr->subTables[dataPtr->numSubTables++];
            sub.sequenceLen =
                static_cast<unsigned>(CopyCut(sub.sequence, value, kMaxSequence));
            CopyCut(sub.name, key, kMaxTableName);
        }
    }
    const char *sequences[2] = {dataPtr->init, dataPtr->final};
    for (const char *sequence : sequences) {
        if (sequence[0] != '\0') {
            dataPtr->prefixBytes[static_cast<unsigned char>(sequence[0])] = 1;
        }
    }
    for (int i = 0; i < dataPtr->numSubTables; i++) {
        const EscapeSubTable &sub = dataPtr->subTables[i];
        if (sub.sequenceLen > 0) {
            dataPtr->prefixBytes[static_cast<unsigned char>(sub.sequence[0])] = 1;
        }
    }
    if (dataPtr->numSubTables == 0 || !LoadSubTables(dataPtr)) {
        EscapeFreeProc(dataPtr);
        return nullptr;
    }
    Jix_EncodingType type = {name,           EscapeToUtfProc, EscapeFromUtfProc,
                             EscapeFreeProc, dataPtr,         1};
    return Jix_CreateEncoding(&type);
}

bool JixEscapeLoadInProgress() { return loadingSubTables; }

void JixReleaseEscapeEncodings(Jix_HashTable *tablePtr) {
    /*
     * Collect first: releasing sub-tables may remove registry entries
     * while the search runs.
     */
    int count = 0;
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(tablePtr, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        count++;
    }
    auto **escapes = reinterpret_cast<Encoding **>(
        Jix_Alloc(static_cast<unsigned>((count + 1) * sizeof(Encoding *))));
    int numEscapes = 0;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(tablePtr, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        auto *encodingPtr = static_cast<Encoding *>(Jix_GetHashValue(hPtr));
        if (encodingPtr->toUtfProc == EscapeToUtfProc) {
            escapes[numEscapes++] = encodingPtr;
        }
    }
    for (int i = 0; i < numEscapes; i++) {
        EscapeFreeProc(escapes[i]->clientData);
        escapes[i]->freeProc = nullptr;
    }
    Jix_Free(reinterpret_cast<char *>(escapes));
}

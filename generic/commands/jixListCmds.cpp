/*
 * jixListCmds.cpp --
 *
 *	The script-level list commands other than lsort (jixLsort.cpp): list,
 *	llength, lindex, lrange, linsert, lreplace, lsearch, join and split.
 *	They work on the list values of the value layer, so a list that is
 *	already split is never turned back into text, and positions go through
 *	the shared index parser ("end", "end-N" or an integer).
 *
 *	Parsing an index may change the internal form of a value that is the
 *	list too (`lindex 0 0`), so the commands that parse one fetch the
 *	elements again afterwards instead of keeping the array they saw before.
 */

#include "jixInt.h"
#include "values/jixValueSize.h"
#include "commands/jixTextCmdsInt.h"
#include "interp/jixInterp.h"
#include "values/jixList.h"
#include "values/jixValues.h"

#include <array>

using jixtext::DecodeChar;
using jixlist::ListBuilder;

namespace {

/*
 * The list value to modify: the argument itself when nobody else holds it,
 * else a copy, which is freed again unless something (the result) took it.
 */
class Modifiable {
  public:
    // A shared value is duplicated, since a change in place would show through its other holders;
    // an unshared one is edited directly and may itself become the result.
    explicit Modifiable(Jix_Obj *listPtr)
        : copied_(Jix_IsShared(listPtr)),
          objPtr_(copied_ ? Jix_DuplicateObj(listPtr) : listPtr) {}
    ~Modifiable() {
        if (copied_) {
            // The copy was never given a reference of its own. Raising and lowering the count
            // frees it if nobody took it, and leaves it alone if the interpreter result now holds
            // it, so commands must set the result before this object goes out of scope.
            Jix_IncrRefCount(objPtr_);
            Jix_DecrRefCount(objPtr_);
        }
    }
    // Two owners of one copy would each try to release it in their destructors.
    Modifiable(const Modifiable &) = delete;
    Modifiable &operator=(const Modifiable &) = delete;
    Jix_Obj *get() const { return objPtr_; }

  private:
    // Must stay declared before objPtr_: members are initialized in declaration order, and the
    // initializer of objPtr_ reads copied_.
    bool copied_;
    Jix_Obj *objPtr_;
};

/* Whether text is "e", "en" or "end". */
bool IsEndPrefix(const char *text, int length) {
    // The lower bound matters because memcmp over zero bytes reports equality, so empty text would
    // pass. "end-1" fails on its length.
    return length >= 1 && length <= 3 &&
           memcmp(text, "end", static_cast<size_t>(length)) == 0;
}

/* ------------------------------------------------------------------------
 * lsearch.
 */

enum class SearchMode { kExact, kGlob, kRegexp };

// Jix_LsearchObjCmd casts the index found here straight to SearchMode, so the order must match the
// enumerators. The null pointer ends the table.
constexpr const char *kSearchModes[] = {"-exact", "-glob", "-regexp", nullptr};

// A false answer lets SearchElements replace the glob matcher by a byte comparison, so each
// character the matcher treats specially has to be listed, the backslash escape included.
bool HasGlobChars(const char *pattern, int length) {
    for (int i = 0; i < length; i++) {
        switch (pattern[i]) {
        case '*':
        case '?':
        case '[':
        case '\\':
            return true;
        default:
            break;
        }
    }
    return false;
}

/*
 * The glob matcher's answer for a pattern without special characters: the
 * element up to its first NUL must be the pattern.
 */
inline bool LiteralGlobMatch(const char *elem, int elemLength,
                             const char *pattern, int patternLength) {
    // The length test comes first so that memcmp never reads beyond a short element.
    if (elemLength < patternLength ||
        memcmp(elem, pattern, static_cast<size_t>(patternLength)) != 0) {
        return false;
    }
    // Pattern "ab" matches "ab" and "ab" followed by a NUL and more bytes, but not "abc". The
    // index is in range because the element is longer than the pattern when the right side is
    // evaluated.
    return elemLength == patternLength || elem[patternLength] == '\0';
}

/* Index of the first element that matches, -1 for none, -2 on error. */
int SearchElements(Jix_Interp *interp, SearchMode mode, int elemc,
                   Jix_Obj *const elemv[], Jix_Obj *patternPtr) {
    // The counted length serves exact mode only; glob mode measures the pattern again, up to a
    // NUL.
    int patternLength;
    const char *pattern = Jix_GetStringFromObj(patternPtr, &patternLength);
    switch (mode) {
    case SearchMode::kExact:
        for (int i = 0; i < elemc; i++) {
            int length;
            const char *elem = Jix_GetStringFromObj(elemv[i], &length);
            // Comparing lengths first rejects most mismatches cheaply and makes NUL bytes inside
            // either string count as ordinary data.
            if (length == patternLength &&
                memcmp(elem, pattern, static_cast<size_t>(length)) == 0) {
                return i;
            }
        }
        return -1;
    case SearchMode::kGlob: {
        /* The pattern as the matcher sees it: up to its first NUL. */
        const int globLength = static_cast<int>(strlen(pattern));
        // Decided once for the whole list, so a plain pattern avoids a matcher call for each
        // element.
        const bool literal = !HasGlobChars(pattern, globLength);
        for (int i = 0; i < elemc; i++) {
            int length;
            const char *elem = Jix_GetStringFromObj(elemv[i], &length);
            if (literal ? LiteralGlobMatch(elem, length, pattern, globLength)
                        : Jix_StringMatch(elem, pattern) != 0) {
                return i;
            }
        }
        return -1;
    }
    case SearchMode::kRegexp:
        for (int i = 0; i < elemc; i++) {
            int match = Jix_RegExpMatchObj(interp, elemv[i], patternPtr);
            // A failed match stops the search at once. It is reported as -2 because -1 is a valid
            // answer that goes back to the script.
            if (match < 0) {
                return -2;
            }
            if (match > 0) {
                return i;
            }
        }
        return -1;
    }
    // Reached only when mode holds none of the three enumerators.
    return -1;
}

/* ------------------------------------------------------------------------
 * split.
 */

constexpr char kDefaultSplitChars[] = " \n\t\r";

/* Every character its own element; one value per distinct ASCII byte. */
void SplitChars(const char *string, int length, ListBuilder &elements) {
    // Starts out all null and fills on demand: "aab" creates two values and pushes the first one
    // twice. The table takes no references itself, so a pushed value must stay alive in the
    // builder for later pushes.
    std::array<Jix_Obj *, 128> ascii{};
    const char *end = string + length;
    for (const char *p = string; p < end;) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            if (ascii[byte] == nullptr) {
                ascii[byte] = Jix_NewStringObj(p, 1);
            }
            elements.Push(ascii[byte]);
            p++;
            continue;
        }
        Jix_UniChar ch;
        int n = DecodeChar(p, end, &ch);
        // The element is made from the n source bytes, not from the decoded character, so the
        // original encoding is kept. The decoder is needed here only for the width.
        elements.Push(Jix_NewStringObj(p, n));
        p += n;
    }
}

/*
 * Separators all ASCII: no byte of a multi-byte character can be one, so
 * the text is scanned bytewise against a table.
 */
void SplitAtBytes(const char *string, int length, const char *splitChars,
                  int splitLength, ListBuilder &elements) {
    // Indexed through unsigned char, because a plain char may be signed and would turn bytes from
    // 0x80 up into negative indexes.
    std::array<bool, 256> isSplit{};
    for (int i = 0; i < splitLength; i++) {
        isSplit[static_cast<unsigned char>(splitChars[i])] = true;
    }
    const char *end = string + length;
    const char *piece = string;
    for (const char *p = string; p < end; p++) {
        if (isSplit[static_cast<unsigned char>(*p)]) {
            // Adjacent separators give an empty piece: "a,,b" split at "," yields "a", "" and "b".
            elements.Push(Jix_NewStringObj(piece, static_cast<int>(p - piece)));
            piece = p + 1;
        }
    }
    // The rest is pushed even when empty, so "a," yields "a" and "". The result therefore has one
    // element more than the text has separators.
    elements.Push(Jix_NewStringObj(piece, static_cast<int>(end - piece)));
}

/* Separators with multi-byte characters: compared as decoded characters. */
void SplitAtChars(const char *string, int length, const char *splitChars,
                  int splitLength, ListBuilder &elements) {
    Jix_DString buffer;
    Jix_DStringInit(&buffer);
    // The decoded separators are read throughout the scan, so the buffer is freed only after the
    // last piece has been pushed.
    const Jix_UniChar *separators =
        Jix_UtfToUniCharDString(splitChars, splitLength, &buffer);
    // The buffer length is in bytes, hence the division to get a number of characters.
    const int numSeparators = static_cast<int>(
        static_cast<unsigned>(Jix_DStringLength(&buffer)) / sizeof(Jix_UniChar));

    const char *end = string + length;
    const char *piece = string;
    for (const char *p = string; p < end;) {
        Jix_UniChar ch;
        int n = DecodeChar(p, end, &ch);
        for (int i = 0; i < numSeparators; i++) {
            if (separators[i] == ch) {
                elements.Push(
                    Jix_NewStringObj(piece, static_cast<int>(p - piece)));
                // The next piece starts after all n bytes of the separator. The break is required
                // as well: if the separator set names a character twice, a second match would
                // compute p - piece as -n and ask for a string of negative length.
                piece = p + n;
                break;
            }
        }
        p += n;
    }
    elements.Push(Jix_NewStringObj(piece, static_cast<int>(end - piece)));
    Jix_DStringFree(&buffer);
}

/*
 * Whether bytewise scanning finds the same separators as decoding would:
 * true for ASCII, but not for a raw NUL, which decodes to the same
 * character as the two-byte form of U+0000.
 */
bool ScanBytewise(const char *bytes, int length) {
    // Applied to the separators, not to the text being split. An empty set also returns true, so
    // Jix_SplitObjCmd has to deal with that case before calling.
    for (int i = 0; i < length; i++) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80 || b == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

int Jix_ListObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc > 1) {
        Jix_Obj *listPtr = Jix_NewListObj(objc - 1, objv + 1);
        if (JixCheckListText(interp, listPtr) != JIX_OK) {
            Jix_IncrRefCount(listPtr);
            Jix_DecrRefCount(listPtr);
            return JIX_ERROR;
        }
        Jix_SetObjResult(interp, listPtr);
    }
    return JIX_OK;
}

int Jix_LlengthObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                      Jix_Obj *const objv[]) {
    if (objc != 2) {
        Jix_WrongNumArgs(interp, 1, objv, "list");
        return JIX_ERROR;
    }
    int length;
    if (Jix_ListObjLength(interp, objv[1], &length) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, Jix_NewIntObj(length));
    return JIX_OK;
}

int Jix_LindexObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "list index");
        return JIX_ERROR;
    }
    int length;
    int index;
    // The length must be known before the index is parsed, because "end" means length - 1. For an
    // empty list that is -1, which the range check below catches.
    if (Jix_ListObjLength(interp, objv[1], &length) != JIX_OK ||
        JixGetIntForIndex(interp, objv[2], length - 1, &index) != JIX_OK) {
        return JIX_ERROR;
    }
    // An index outside the list is no error: the command succeeds and sets no result.
    if (index < 0 || index >= length) {
        return JIX_OK;
    }
    int elemc;
    Jix_Obj **elemv;
    if (Jix_ListObjGetElements(interp, objv[1], &elemc, &elemv) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, elemv[index]);
    return JIX_OK;
}

int Jix_LrangeObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (objc != 4) {
        Jix_WrongNumArgs(interp, 1, objv, "list first last");
        return JIX_ERROR;
    }
    int length;
    int first;
    int last;
    if (Jix_ListObjLength(interp, objv[1], &length) != JIX_OK ||
        JixGetIntForIndex(interp, objv[2], length - 1, &first) != JIX_OK ||
        JixGetIntForIndex(interp, objv[3], length - 1, &last) != JIX_OK) {
        return JIX_ERROR;
    }
    // Both ends are clamped instead of rejected: with 5 elements, first -2 and last 9 become 0 and
    // 4, which selects the whole list.
    first = first < 0 ? 0 : first;
    last = last >= length ? length - 1 : last;
    // Also covers an empty list, where last is at most -1, and a first beyond the end. Past this
    // point 0 <= first <= last < length holds, so the slice stays inside the array.
    if (last < first) {
        return JIX_OK;
    }
    int elemc;
    Jix_Obj **elemv;
    if (Jix_ListObjGetElements(interp, objv[1], &elemc, &elemv) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, Jix_NewListObj(last - first + 1, elemv + first));
    return JIX_OK;
}

int Jix_LinsertObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                      Jix_Obj *const objv[]) {
    if (objc < 4) {
        Jix_WrongNumArgs(interp, 1, objv, "list index element ?element ...?");
        return JIX_ERROR;
    }
    /* "end" and every "end-N" lie past the last element: all append. */
    int index;
    if (JixGetIntForIndex(interp, objv[2], INT_MAX, &index) != JIX_OK) {
        return JIX_ERROR;
    }
    Modifiable list(objv[1]);
    int code;
    if (objc == 4 && index == INT_MAX) {
        code = Jix_ListObjAppendElement(interp, list.get(), objv[3]);
    } else {
        code = Jix_ListObjReplace(interp, list.get(), index, 0, objc - 3,
                                  objv + 3);
    }
    if (code == JIX_OK) {
        code = JixCheckListText(interp, list.get());
    }
    if (code != JIX_OK) {
        return code;
    }
    Jix_SetObjResult(interp, list.get());
    return JIX_OK;
}

int Jix_LreplaceObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                       Jix_Obj *const objv[]) {
    if (objc < 4) {
        Jix_WrongNumArgs(interp, 1, objv,
                         "list first last ?element element ...?");
        return JIX_ERROR;
    }
    Modifiable list(objv[1]);
    int length;
    int first;
    int last;
    if (Jix_ListObjLength(interp, list.get(), &length) != JIX_OK ||
        JixGetIntForIndex(interp, objv[2], length - 1, &first) != JIX_OK ||
        JixGetIntForIndex(interp, objv[3], length - 1, &last) != JIX_OK) {
        return JIX_ERROR;
    }
    int firstLength;
    const char *firstText = Jix_GetStringFromObj(objv[2], &firstLength);
    first = first < 0 ? 0 : first;
    if (first >= length && length > 0 && !IsEndPrefix(firstText, firstLength)) {
        Jix_AppendResult(interp, "list doesn't contain element ", firstText,
                         static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    last = last >= length ? length - 1 : last;
    const int count = last < first ? 0 : last - first + 1;
    if (Jix_ListObjReplace(interp, list.get(), first, count, objc - 4,
                           objv + 4) != JIX_OK ||
        JixCheckListText(interp, list.get()) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, list.get());
    return JIX_OK;
}

int Jix_LsearchObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                      Jix_Obj *const objv[]) {
    if (objc != 3 && objc != 4) {
        Jix_WrongNumArgs(interp, 1, objv, "?mode? list pattern");
        return JIX_ERROR;
    }
    // Stays in force when only the list and pattern are given, so glob matching is the default.
    int mode = static_cast<int>(SearchMode::kGlob);
    if (objc == 4 && Jix_GetIndexFromObj(interp, objv[1], kSearchModes,
                                         "search mode", 0,
                                         &mode) != JIX_OK) {
        return JIX_ERROR;
    }
    int elemc;
    Jix_Obj **elemv;
    // List and pattern are counted from the end of the arguments, so the same code serves calls
    // with and without a mode.
    if (Jix_ListObjGetElements(interp, objv[objc - 2], &elemc, &elemv) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    int found = SearchElements(interp, static_cast<SearchMode>(mode), elemc,
                               elemv, objv[objc - 1]);
    // Not finding anything is a success that returns -1; only -2 becomes a command error.
    if (found == -2) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, Jix_NewIntObj(found));
    return JIX_OK;
}

int Jix_JoinObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "list ?joinString?");
        return JIX_ERROR;
    }
    int elemc;
    Jix_Obj **elemv;
    if (Jix_ListObjGetElements(interp, objv[1], &elemc, &elemv) != JIX_OK) {
        return JIX_ERROR;
    }
    if (elemc == 0) {
        return JIX_OK;
    }
    // A lone element is returned as the same value without building text, and the join string
    // plays no part.
    if (elemc == 1) {
        Jix_SetObjResult(interp, elemv[0]);
        return JIX_OK;
    }
    // Matches the one-byte default " " and is overwritten when a join string is given.
    int joinLength = 1;
    const char *joinString =
        objc == 3 ? Jix_GetStringFromObj(objv[2], &joinLength) : " ";

    /* Sized first, so the text is written once into one buffer. */
    uint64_t total = uint64_t(joinLength) * uint64_t(elemc - 1);
    // Adds the element bytes to the separators counted above. Joining a, bc and d with a two-byte
    // string gives 4 + 4 = 8. The 64-bit sum keeps large lists from wrapping an int before the
    // buffer is requested.
    for (int i = 0; i < elemc; i++) {
        int length;
        Jix_GetStringFromObj(elemv[i], &length);
        total += uint64_t(length);
    }
    char *out;
    Jix_Obj *resultPtr = jixtext::NewBufferObj(interp, total, &out);
    if (resultPtr == nullptr) {
        return JIX_ERROR;
    }
    for (int i = 0; i < elemc; i++) {
        // The separator goes before each element but the first, giving the elemc - 1 copies that
        // were counted. This pass must write exactly the bytes measured above, so any change to
        // one loop needs the same change in the other.
        if (i > 0 && joinLength > 0) {
            memcpy(out, joinString, static_cast<size_t>(joinLength));
            out += joinLength;
        }
        int length;
        const char *elem = Jix_GetStringFromObj(elemv[i], &length);
        if (length > 0) {
            memcpy(out, elem, static_cast<size_t>(length));
            out += length;
        }
    }
    Jix_SetObjResult(interp, resultPtr);
    return JIX_OK;
}

int Jix_SplitObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "string ?splitChars?");
        return JIX_ERROR;
    }
    int splitLength = static_cast<int>(sizeof(kDefaultSplitChars) - 1);
    const char *splitChars = kDefaultSplitChars;
    if (objc == 3) {
        splitChars = Jix_GetStringFromObj(objv[2], &splitLength);
    }
    int length;
    const char *string = Jix_GetStringFromObj(objv[1], &length);
    if (length == 0) {
        return JIX_OK;
    }
    ListBuilder elements;
    if (splitLength == 0) {
        SplitChars(string, length, elements);
    } else if (ScanBytewise(splitChars, splitLength)) {
        SplitAtBytes(string, length, splitChars, splitLength, elements);
    } else {
        SplitAtChars(string, length, splitChars, splitLength, elements);
    }
    /* Quoting may make the pieces' text longer than the string's. */
    Jix_Obj *listPtr = elements.Finish();
    Jix_IncrRefCount(listPtr);
    const int code = JixCheckListText(interp, listPtr);
    if (code == JIX_OK) {
        Jix_SetObjResult(interp, listPtr);
    }
    Jix_DecrRefCount(listPtr);
    return code;
}

} // extern "C"

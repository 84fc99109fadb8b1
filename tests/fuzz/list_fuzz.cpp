/*
 * list_fuzz.cpp --
 *
 *	libFuzzer target for list syntax: reads the input as a list through
 *	the element finder, the list value type and the string splitter, and
 *	checks that the three agree on the elements (or on failing), that
 *	failures carry one of the syntax messages, and that every way of
 *	writing elements back (a list value's string, Jix_Merge, one element
 *	quoted alone, with and without braces) reads back as exactly the same
 *	elements.
 *
 *	Input: the list text (NUL bytes included; the string splitter sees
 *	the part before the first one). See README.md for the commands.
 */

#include "jixWhiteBox.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 4096;

constexpr const char *kMessagePatterns[] = {
    "unmatched open brace in list",
    "unmatched open quote in list",
    "list element in braces followed by \"*\" instead of space",
    "list element in quotes followed by \"*\" instead of space",
};

using Elements = std::vector<std::string>;

void Check(bool ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "list_fuzz: %s\n", what);
        abort();
    }
}

void CheckMessage(Jix_Interp *interp) {
    const char *message = Jix_GetStringResult(interp);
    bool known = false;
    for (const char *pattern : kMessagePatterns) {
        known = known || Jix_StringMatch(message, pattern);
    }
    Check(known, "a list error without a syntax message");
    Jix_ResetResult(interp);
}

/* The elements by the element finder; false on a syntax error. */
bool FindElements(Jix_Interp *interp, const char *text, int size,
                  Elements *out) {
    const char *p = text;
    const char *end = text + size;
    while (p < end) {
        const char *element;
        const char *next;
        int elemSize, braced;
        if (JixFindElement(interp, p, static_cast<int>(end - p), &element,
                           &next, &elemSize, &braced) != JIX_OK) {
            return false;
        }
        Check(next > p && next <= end, "the element finder made no progress");
        Check(element >= p && element + elemSize <= end,
              "element outside the list");
        if (element == end) {
            break;
        }
        if (braced) {
            out->emplace_back(element, static_cast<size_t>(elemSize));
        } else {
            std::string copy(static_cast<size_t>(elemSize) + 1, '\0');
            int n = JixCopyAndCollapse(elemSize, element, copy.data());
            Check(n >= 0 && n <= elemSize, "collapsing grew the element");
            copy.resize(static_cast<size_t>(n));
            out->push_back(copy);
        }
        p = next;
    }
    return true;
}

/* The elements of a value; false on a syntax error. */
bool ValueElements(Jix_Interp *interp, Jix_Obj *objPtr, Elements *out) {
    int objc;
    Jix_Obj **objv;
    if (Jix_ListObjGetElements(interp, objPtr, &objc, &objv) != JIX_OK) {
        return false;
    }
    for (int i = 0; i < objc; i++) {
        int length;
        const char *bytes = Jix_GetStringFromObj(objv[i], &length);
        out->emplace_back(bytes, static_cast<size_t>(length));
    }
    return true;
}

/* The elements by the string splitter; false on a syntax error. */
bool SplitElements(Jix_Interp *interp, const char *text, Elements *out,
                   std::vector<const char *> *argvOut, char ***blockPtr) {
    int argc;
    char **argv;
    if (Jix_SplitList(interp, text, &argc, &argv) != JIX_OK) {
        return false;
    }
    Check(argv[argc] == nullptr, "the split array has no end");
    for (int i = 0; i < argc; i++) {
        out->emplace_back(argv[i]);
        argvOut->push_back(argv[i]);
    }
    *blockPtr = argv;
    return true;
}

/* Text read back as a value must give `expected` again. */
void CheckReadsBack(Jix_Interp *interp, const char *text, int length,
                    const Elements &expected, const char *what) {
    Jix_Obj *objPtr = Jix_NewStringObj(text, length);
    Jix_IncrRefCount(objPtr);
    Elements again;
    Check(ValueElements(interp, objPtr, &again) && again == expected, what);
    Jix_DecrRefCount(objPtr);
}

/* One element quoted alone reads back as itself, whatever the flags. */
void CheckQuoting(Jix_Interp *interp, const std::string &element) {
    int length = static_cast<int>(element.size());
    int flags = 0;
    int bound = Jix_ScanCountedElement(element.data(), length, &flags);
    for (int extra : {0, JIX_DONT_USE_BRACES}) {
        std::string out(static_cast<size_t>(bound) + 1, '\1');
        int n = Jix_ConvertCountedElement(element.data(), length, out.data(),
                                          flags | extra);
        Check(n >= 0 && n <= bound && out[static_cast<size_t>(n)] == '\0',
              "quoted element overruns its bound");
        CheckReadsBack(interp, out.data(), n, Elements{element},
                       "a quoted element does not read back as itself");
    }
}

/* A list value built from the elements reads back as the same elements. */
void CheckListString(Jix_Interp *interp, const Elements &elements) {
    std::vector<Jix_Obj *> objv;
    for (const std::string &e : elements) {
        objv.push_back(Jix_NewStringObj(e.data(), static_cast<int>(e.size())));
    }
    Jix_Obj *listPtr = Jix_NewListObj(static_cast<int>(objv.size()),
                                      objv.data());
    Jix_IncrRefCount(listPtr);
    int length;
    const char *text = Jix_GetStringFromObj(listPtr, &length);
    CheckReadsBack(interp, text, length, elements,
                   "a list's string does not read back as its elements");
    Jix_DecrRefCount(listPtr);
}

Jix_Interp *FuzzInterp() {
    static Jix_Interp *interp = Jix_CreateInterp();
    return interp;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    /* Exactly the input (reading past it is an error), and a C string. */
    int length = static_cast<int>(size);
    char *text = static_cast<char *>(malloc(size > 0 ? size : 1));
    memcpy(text, data, size);
    std::string cstring(reinterpret_cast<const char *>(data), size);
    cstring.resize(strlen(cstring.c_str()));
    Jix_Interp *interp = FuzzInterp();

    Elements found, valued;
    bool foundOk = FindElements(nullptr, text, length, &found);
    Jix_Obj *objPtr = Jix_NewStringObj(text, length);
    Jix_IncrRefCount(objPtr);
    bool valueOk = ValueElements(interp, objPtr, &valued);
    Check(foundOk == valueOk, "finder and value disagree on failing");
    if (valueOk) {
        Check(found == valued, "finder and value disagree on the elements");
        CheckListString(interp, valued);
        for (const std::string &element : valued) {
            CheckQuoting(interp, element);
        }
    } else {
        CheckMessage(interp);
    }
    Jix_DecrRefCount(objPtr);

    Elements split, prefix;
    std::vector<const char *> argv;
    char **block = nullptr;
    bool splitOk = SplitElements(interp, cstring.c_str(), &split, &argv, &block);
    bool prefixOk = FindElements(nullptr, cstring.data(),
                                 static_cast<int>(cstring.size()), &prefix);
    Check(splitOk == prefixOk, "splitter and finder disagree on failing");
    if (splitOk) {
        Check(split == prefix, "splitter and finder disagree on the elements");
        char *merged = Jix_Merge(static_cast<int>(argv.size()),
                                 const_cast<char *const *>(argv.data()));
        CheckReadsBack(interp, merged, static_cast<int>(strlen(merged)), split,
                       "merged elements do not read back");
        Jix_Free(merged);
        Jix_Free(reinterpret_cast<char *>(block));
    } else {
        CheckMessage(interp);
    }
    free(text);
    return 0;
}

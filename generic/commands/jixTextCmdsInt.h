/*
 * jixTextCmdsInt.h --
 *
 *	Helpers shared by the list commands (jixListCmds.cpp, jixLsort.cpp)
 *	and the string command (jixStringCmd.cpp, jixStringIs.cpp): bounded
 *	stepping through UTF-8 text, a growable vector of values, prefix
 *	matching of option words, and the checks that keep a result within the
 *	size a value can hold. C++ only; nothing here is part of the C
 *	interface.
 */

#ifndef JIX_TEXT_CMDS_INT_H
#define JIX_TEXT_CMDS_INT_H

#include "jixInt.h"
#include "values/jixValues.h"
#include "values/jixValueSize.h"

#include <cstdint>
#include <cstdlib>

namespace jixtext {

/* Longest result a command may build (see values/jixValueSize.h). */
inline uint64_t MaxResultLength() {
    return static_cast<uint64_t>(JixMaxValueLength());
}

/*
 * Decodes one character without looking at or past `end`: a sequence cut
 * off by the end reads as single bytes, as everywhere else in the core.
 */
inline int DecodeChar(const char *p, const char *end, Jix_UniChar *chPtr) {
    auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
        *chPtr = b;
        return 1;
    }
    if (!Jix_UtfCharComplete(p, static_cast<int>(end - p))) {
        *chPtr = b;
        return 1;
    }
    return Jix_UtfToUniChar(p, chPtr);
}

/* Byte offset of character `index` (0 <= index <= count) of the text. */
inline int ByteOffsetOfChar(const char *bytes, int length, int index) {
    const char *p = bytes;
    const char *end = bytes + length;
    Jix_UniChar ch;
    for (; index > 0 && p < end; index--) {
        p += DecodeChar(p, end, &ch);
    }
    return static_cast<int>(p - bytes);
}

/* Number of characters in the first `length` bytes of the text. */
inline int CharCount(const char *bytes, int length) {
    const char *end = bytes + length;
    int count = 0;
    Jix_UniChar ch;
    for (const char *p = bytes; p < end; count++) {
        p += DecodeChar(p, end, &ch);
    }
    return count;
}

/*
 * Whether the word is `name` or a prefix of it at least `minLength`
 * bytes long (option words of the string subcommands).
 */
inline bool MatchesOption(Jix_Obj *wordPtr, const char *name,
                          int minLength = 2) {
    int length;
    const char *word = Jix_GetStringFromObj(wordPtr, &length);
    return length >= minLength && static_cast<size_t>(length) <= strlen(name) &&
           memcmp(word, name, static_cast<size_t>(length)) == 0;
}

/* Replaces the result by a message made of the pieces. */
inline void SetResultText(Jix_Interp *interp, const char *a,
                          const char *b = nullptr, const char *c = nullptr) {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, a, b, c, static_cast<char *>(nullptr));
}

/* "max size for a Jix value (N bytes) exceeded" as the result. */
inline int ResultTooLarge(Jix_Interp *interp) {
    return JixValueTooLargeError(interp);
}

/*
 * A new untyped value that owns a fresh buffer of `length` bytes (plus
 * the NUL, which this writes), or NULL with a message in the result when
 * the size is beyond a value or the memory is not there. The caller fills
 * the bytes.
 */
inline Jix_Obj *NewBufferObj(Jix_Interp *interp, uint64_t length,
                             char **bytesPtr) {
    if (length > MaxResultLength()) {
        ResultTooLarge(interp);
        return nullptr;
    }
    Jix_Obj *objPtr = Jix_NewObj();
    if (length == 0) {
        *bytesPtr = objPtr->bytes;
        return objPtr;
    }
    char *bytes = JixpAlloc(static_cast<unsigned int>(length) + 1);
    if (bytes == nullptr) {
        Jix_DecrRefCount(objPtr);
        char buf[JIX_INTEGER_SPACE];
        JixFormatInt(buf, static_cast<long>(length + 1));
        SetResultText(interp, "unable to alloc ", buf, " bytes");
        return nullptr;
    }
    bytes[length] = '\0';
    objPtr->bytes = bytes;
    objPtr->length = static_cast<int>(length);
    *bytesPtr = bytes;
    return objPtr;
}

/*
 * A growable array of values that does not hold references: a few slots
 * in place, then a heap block that doubles.
 */
class ObjVector {
  public:
    ObjVector() = default;
    ObjVector(const ObjVector &) = delete;
    ObjVector &operator=(const ObjVector &) = delete;
    ~ObjVector() {
        if (items_ != local_) {
            Jix_Free(reinterpret_cast<char *>(items_));
        }
    }
    void Push(Jix_Obj *objPtr) {
        if (count_ == capacity_) {
            Grow();
        }
        items_[count_++] = objPtr;
    }
    int Size() const { return count_; }
    Jix_Obj *const *Data() const { return items_; }

    /* A new list of the values; each gains the list's reference. */
    Jix_Obj *NewList() const { return Jix_NewListObj(count_, items_); }

  private:
    void Grow() {
        auto bytes =
            static_cast<unsigned long long>(capacity_) * 2 * sizeof(Jix_Obj *);
        if (capacity_ > INT_MAX / 2 || bytes > UINT_MAX) {
            /* No caller can go on without the room. */
            Jix_Panic("unable to alloc %llu bytes", bytes);
            abort();
        }
        int capacity = capacity_ * 2;
        Jix_Obj **items;
        if (items_ == local_) {
            items = reinterpret_cast<Jix_Obj **>(
                Jix_Alloc(static_cast<unsigned int>(bytes)));
            memcpy(items, local_, sizeof(local_));
        } else {
            items = reinterpret_cast<Jix_Obj **>(Jix_Realloc(
                reinterpret_cast<char *>(items_), static_cast<unsigned int>(bytes)));
        }
        items_ = items;
        capacity_ = capacity;
    }

    static constexpr int kLocal = 32;
    Jix_Obj *local_[kLocal];
    Jix_Obj **items_ = local_;
    int count_ = 0;
    int capacity_ = kLocal;
};

/*
 * Scratch storage for `count` records of a trivial type: in place when
 * few, else one heap block. The contents start uninitialised.
 */
template <typename T, int kLocal = 16> class ScratchArray {
  public:
    explicit ScratchArray(int count) : items_(local_) {
        if (count > kLocal) {
            auto bytes = static_cast<unsigned long long>(count) * sizeof(T);
            if (bytes > UINT_MAX) {
                Jix_Panic("unable to alloc %llu bytes", bytes);
                abort();
            }
            items_ = reinterpret_cast<T *>(
                Jix_Alloc(static_cast<unsigned int>(bytes)));
        }
    }
    ~ScratchArray() {
        if (items_ != local_) {
            Jix_Free(reinterpret_cast<char *>(items_));
        }
    }
    ScratchArray(const ScratchArray &) = delete;
    ScratchArray &operator=(const ScratchArray &) = delete;
    T &operator[](int i) { return items_[i]; }
    const T &operator[](int i) const { return items_[i]; }
    T *Data() { return items_; }

  private:
    T local_[kLocal];
    T *items_;
};

/* `string is`, in jixStringIs.cpp. */
[[nodiscard]]
int StringIs(Jix_Interp *interp, int objc, Jix_Obj *const objv[]);

} // namespace jixtext

#endif /* JIX_TEXT_CMDS_INT_H */

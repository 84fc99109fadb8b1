/*
 * jixList.h --
 *
 *	What the values folder offers the rest of the core about lists:
 *	helpers shared by the list-syntax scanner (jixListSyntax.cpp), the
 *	list value type (jixListObj.cpp) and the list commands that build
 *	long lists (commands/jixListCmds.cpp). C++ only; nothing here is part
 *	of the C interface. The list record itself is private (jixObjInt.h).
 *
 *	White space in lists is the C library's "C" locale isspace set. It is
 *	a fixed table here so that the answer never depends on the locale and
 *	bytes above 0x7F are never passed to a <ctype.h> function.
 */

#ifndef JIX_LIST_H
#define JIX_LIST_H

#include "jixInt.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace jixlist {

inline constexpr std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        table[c] = true;
    }
    return table;
}();

inline bool IsSpace(char c) { return kSpace[static_cast<unsigned char>(c)]; }

inline int CountSpaces(const char *p, const char *end) {
    int count = 0;
    for (; p < end; p++) {
        count += kSpace[static_cast<unsigned char>(*p)];
    }
    return count;
}

/*
 * Allocates a block whose size was computed in 64 bits. Sizes that the
 * allocator's 32-bit argument cannot express would otherwise wrap and
 * produce a block smaller than the data written into it. Text is limited
 * further, since a value's length is a signed 32-bit count.
 */
inline char *AllocSize(uint64_t size, uint64_t limit = INT_MAX) {
    if (size > limit) {
        Jix_Panic("unable to alloc %lld bytes", static_cast<long long>(size));
        return nullptr;
    }
    return Jix_Alloc(static_cast<unsigned int>(size));
}

/*
 * Sizes of a string written as a list element (Jix_ConvertCountedElement,
 * without the NUL): a bound from its length alone, the quoting flags of
 * Jix_ScanCountedElement, the exact size for such flags, and the exact
 * size after a scan. All in 64 bits: the bound of a gigabyte of text is beyond an int.
 */
inline uint64_t QuotedBound(int length) { return 2 * uint64_t(length) + 2; }
int ScanFlags(const char *src, int length);
uint64_t QuotedSize(const char *src, int length, int flags);
uint64_t ExactQuotedSize(const char *src, int length);

/* Doubling growth, kept within the range of an element count. */
inline int GrowCapacity(int64_t needed) {
    const int64_t doubled = 2 * needed;
    return doubled > INT_MAX ? INT_MAX : static_cast<int>(doubled);
}

/*
 * A new list value that takes over `elements`, a block from Jix_Alloc with
 * room for `capacity` values whose first `count` slots each hold a
 * reference that the list now owns.
 */
Jix_Obj *NewListOwning(Jix_Obj **elements, int count, int capacity);

/*
 * Collects the elements of a list being built, each gaining a reference:
 * a few slots in place, then a heap array that grows by reallocation (so
 * that a large one moves without copying). Finish trims that array to the
 * elements (in place, as a rule) and hands it to the new list, instead of
 * copying millions of elements once more.
 */
class ListBuilder {
  public:
    ListBuilder() = default;
    ~ListBuilder() {
        for (int i = 0; i < count_; i++) {
            Jix_DecrRefCount(items_[i]);
        }
        if (items_ != local_) {
            Jix_Free(reinterpret_cast<char *>(items_));
        }
    }
    ListBuilder(const ListBuilder &) = delete;
    ListBuilder &operator=(const ListBuilder &) = delete;

    void Push(Jix_Obj *objPtr) {
        if (count_ == capacity_) {
            Grow();
        }
        Jix_IncrRefCount(objPtr);
        items_[count_++] = objPtr;
    }

    /* The new list, which owns the elements; the builder is empty again. */
    Jix_Obj *Finish() {
        const auto size = static_cast<unsigned>(count_ * sizeof(Jix_Obj *));
        Jix_Obj **elements;
        if (items_ == local_) {
            elements = reinterpret_cast<Jix_Obj **>(Jix_Alloc(size));
            memcpy(elements, local_, size);
        } else {
            elements = reinterpret_cast<Jix_Obj **>(
                Jix_Realloc(reinterpret_cast<char *>(items_), size));
        }
        Jix_Obj *listPtr = NewListOwning(elements, count_, count_);
        items_ = local_;
        count_ = 0;
        capacity_ = kLocal;
        return listPtr;
    }

  private:
    void Grow() {
        const uint64_t size = uint64_t(capacity_) * 2 * sizeof(Jix_Obj *);
        if (capacity_ > INT_MAX / 2 || size > UINT_MAX) {
            /* No caller can go on without the room. */
            Jix_Panic("unable to alloc %lld bytes", static_cast<long long>(size));
            abort();
        }
        if (items_ == local_) {
            items_ = reinterpret_cast<Jix_Obj **>(
                Jix_Alloc(static_cast<unsigned>(size)));
            memcpy(items_, local_, sizeof(local_));
        } else {
            items_ = reinterpret_cast<Jix_Obj **>(Jix_Realloc(
                reinterpret_cast<char *>(items_), static_cast<unsigned>(size)));
        }
        capacity_ *= 2;
    }

    static constexpr int kLocal = 16;
    Jix_Obj *local_[kLocal];
    Jix_Obj **items_ = local_;
    int count_ = 0;
    int capacity_ = kLocal;
};

/*
 * Per-element scan flags: a small array on the stack for short lists, a
 * heap array for longer ones.
 */
class FlagArray {
  public:
    explicit FlagArray(int count)
        : flags_(count <= kLocal ? local_
                                 : reinterpret_cast<int *>(AllocSize(
                                       uint64_t(count) * sizeof(int)))) {}
    ~FlagArray() {
        if (flags_ != local_) {
            Jix_Free(reinterpret_cast<char *>(flags_));
        }
    }
    FlagArray(const FlagArray &) = delete;
    FlagArray &operator=(const FlagArray &) = delete;
    int &operator[](int i) { return flags_[i]; }

  private:
    static constexpr int kLocal = 20;
    int local_[kLocal];
    int *flags_;
};

} // namespace jixlist

#endif /* JIX_LIST_H */

/*
 * jixListInt.h --
 *
 *	Helpers shared by the list-syntax scanner (jixListSyntax.cpp) and the
 *	list value type (jixListObj.cpp). C++ only; nothing here is part of
 *	the C interface.
 *
 *	White space in lists is the C library's "C" locale isspace set. It is
 *	a fixed table here so that the answer never depends on the locale and
 *	bytes above 0x7F are never passed to a <ctype.h> function.
 */

#ifndef JIX_LIST_INT_H
#define JIX_LIST_INT_H

#include "jixInt.h"

#include <array>
#include <cstdint>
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

/* Doubling growth, kept within the range of an element count. */
inline int GrowCapacity(int64_t needed) {
    const int64_t doubled = 2 * needed;
    return doubled > INT_MAX ? INT_MAX : static_cast<int>(doubled);
}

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

#endif /* JIX_LIST_INT_H */

/*
 * jixAlloc.cpp --
 *
 *	The core's memory allocator: power-of-two size classes carved from
 *	32 KB chunks, and large blocks taken straight from the process heap on
 *	a doubly linked list. Every block carries an 8-byte header (magic bytes
 *	0xEF at offsets 0 and 3, the class index at offset 1) so that a block
 *	the allocator did not hand out, or one already freed, is recognised and
 *	left alone. Finalisation returns everything to the heap in one sweep.
 *
 *	In the sanitizer build (JIX_SYSTEM_MALLOC) every request goes to the C
 *	library instead, so that AddressSanitizer sees each block on its own.
 */

#include "jixInt.h"
#include "startup/jixStartupInt.h"
#include "interp/jixChild.h"

#include <bit>
#include <stdio.h>
#include <stdlib.h>
#if defined(JIX_SYSTEM_MALLOC) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int kNumClasses = 13;     /* 8, 16, ..., 32768 bytes */
constexpr unsigned kChunkSize = 32768;
constexpr unsigned char kMagic = 0xEF;
constexpr unsigned char kLargeClass = 0xFF;
constexpr unsigned kHeaderSize = 8;

/* Header in front of every block. While the block is free, `link` chains it
 * into its class's free list, which overwrites the magic bytes. */
union BlockHeader {
    BlockHeader *link;
    unsigned char bytes[8];
    double align;
};
static_assert(sizeof(BlockHeader) == kHeaderSize);

/* Link record in front of a large block's header. */
struct LargeLink {
    LargeLink *next;
    LargeLink *prev;
};

struct Chunk {
    Chunk *next;
#if UINTPTR_MAX == 0xFFFFFFFFu
    int pad;
#endif
};
static_assert(sizeof(Chunk) == 8);

struct AllocState {
    bool initialized = false;
    BlockHeader *freeLists[kNumClasses] = {};
    Chunk *chunks = nullptr;
    LargeLink largeHead = {&largeHead, &largeHead};
};

AllocState state;

/* Bytes taken from the C heap and not yet given back (JixHeapBytes). */
long long heapBytes = 0;

inline unsigned ClassSize(int cls) { return 8u << cls; }

/* The smallest class whose blocks hold size + header bytes (that is,
 * doubling from 8 until it fits), read off the bit length of need - 1. */
inline int ClassFor(unsigned size) {
    const unsigned need = size + kHeaderSize;
    return static_cast<int>(std::bit_width(need - 1)) - 3;
}

/* Lengths in the core are ints: a request beyond that range can never be
 * used and is refused on every build alike. */
constexpr unsigned kMaxRequest = 0x7FFFFFFFu;

inline bool IsLarge(unsigned size) {
    return (unsigned long long)size + kHeaderSize >= kChunkSize;
}

inline BlockHeader *HeaderOf(char *ptr) {
    return reinterpret_cast<BlockHeader *>(ptr - kHeaderSize);
}

inline bool HasMagic(const BlockHeader *hdr) {
    return hdr->bytes[0] == kMagic && hdr->bytes[3] == kMagic;
}

/* A large block keeps its size in header bytes 4 to 7, for the heap count. */
constexpr unsigned kLargeOverhead = sizeof(LargeLink) + kHeaderSize;

[[maybe_unused]] inline void SetLargeSize(BlockHeader *hdr, unsigned size) {
    memcpy(hdr->bytes + 4, &size, sizeof size);
    heapBytes += (long long)size + kLargeOverhead;
}

[[maybe_unused]] inline void DropLargeSize(BlockHeader *hdr) {
    unsigned size;
    memcpy(&size, hdr->bytes + 4, sizeof size);
    heapBytes -= (long long)size + kLargeOverhead;
}

inline char *Stamp(BlockHeader *hdr, unsigned char cls) {
    hdr->link = nullptr;
    hdr->bytes[0] = kMagic;
    hdr->bytes[1] = cls;
    hdr->bytes[3] = kMagic;
    return reinterpret_cast<char *>(hdr) + kHeaderSize;
}

/* One chunk for a class, cut into blocks on its free list in address
 * order. */
[[maybe_unused]] bool MoreBlocks(int cls) {
    char *raw = static_cast<char *>(malloc(sizeof(Chunk) + kChunkSize));
    if (raw == nullptr) {
        return false;
    }
    heapBytes += sizeof(Chunk) + kChunkSize;
    Chunk *chunk = reinterpret_cast<Chunk *>(raw);
    chunk->next = state.chunks;
    state.chunks = chunk;
    unsigned size = ClassSize(cls);
    unsigned count = kChunkSize / size;
    char *base = raw + sizeof(Chunk);
    for (unsigned i = 0; i < count; i++) {
        BlockHeader *hdr = reinterpret_cast<BlockHeader *>(base + i * size);
        hdr->link = (i + 1 < count)
                        ? reinterpret_cast<BlockHeader *>(base + (i + 1) * size)
                        : state.freeLists[cls];
    }
    state.freeLists[cls] = reinterpret_cast<BlockHeader *>(base);
    return true;
}

[[maybe_unused]] char *AllocLarge(unsigned size) {
    char *raw = static_cast<char *>(
        malloc((size_t)size + sizeof(LargeLink) + kHeaderSize));
    if (raw == nullptr) {
        return nullptr;
    }
    LargeLink *link = reinterpret_cast<LargeLink *>(raw);
    link->next = state.largeHead.next;
    link->prev = &state.largeHead;
    state.largeHead.next->prev = link;
    state.largeHead.next = link;
    BlockHeader *hdr = reinterpret_cast<BlockHeader *>(raw + sizeof(LargeLink));
    char *result = Stamp(hdr, kLargeClass);
    SetLargeSize(hdr, size);
    return result;
}

inline LargeLink *LinkOf(BlockHeader *hdr) {
    return reinterpret_cast<LargeLink *>(reinterpret_cast<char *>(hdr) -
                                         sizeof(LargeLink));
}

[[maybe_unused]] void UnlinkLarge(LargeLink *link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
}

static_assert(sizeof(LargeLink) == 8 || sizeof(LargeLink) == 16);

} // namespace

extern "C" {

void JixInitAlloc(void) { state.initialized = true; }

#ifdef JIX_SYSTEM_MALLOC

/* The heap count needs each block's size; without the query it stays 0. */
inline long long BlockBytes(void *ptr) {
#if defined(__GLIBC__)
    return ptr != nullptr ? (long long)malloc_usable_size(ptr) : 0;
#else
    (void)ptr;
    return 0;
#endif
}

char *JixpAlloc(unsigned int size) {
    if (size > kMaxRequest) {
        return nullptr;
    }
    char *result = static_cast<char *>(malloc(size ? size : 1));
    heapBytes += BlockBytes(result);
    return result;
}

char *JixpRealloc(char *ptr, unsigned int size) {
    if (size > kMaxRequest) {
        return nullptr;
    }
    long long before = BlockBytes(ptr);
    char *result = static_cast<char *>(realloc(ptr, size ? size : 1));
    if (result != nullptr) {
        heapBytes += BlockBytes(result) - before;
    }
    return result;
}

void JixpFree(char *ptr) {
    heapBytes -= BlockBytes(ptr);
    free(ptr);
}

void JixFinalizeAllocSubsystem(void) {}

#else

char *JixpAlloc(unsigned int size) {
    if (!state.initialized) {
        JixInitAlloc();
    }
    if (size > kMaxRequest) {
        return nullptr;
    }
    if (IsLarge(size)) {
        return AllocLarge(size);
    }
    int cls = ClassFor(size);
    if (state.freeLists[cls] == nullptr && !MoreBlocks(cls)) {
        return nullptr;
    }
    BlockHeader *hdr = state.freeLists[cls];
    state.freeLists[cls] = hdr->link;
    return Stamp(hdr, (unsigned char)cls);
}

void JixpFree(char *ptr) {
    if (ptr == nullptr) {
        return;
    }
    BlockHeader *hdr = HeaderOf(ptr);
    if (!HasMagic(hdr)) {
        return;
    }
    unsigned char cls = hdr->bytes[1];
    if (cls == kLargeClass) {
        DropLargeSize(hdr);
        LargeLink *link = LinkOf(hdr);
        UnlinkLarge(link);
        free(link);
        return;
    }
    if (cls >= kNumClasses) {
        return;
    }
    hdr->link = state.freeLists[cls];
    state.freeLists[cls] = hdr;
}

char *JixpRealloc(char *ptr, unsigned int size) {
    if (ptr == nullptr) {
        return JixpAlloc(size);
    }
    BlockHeader *hdr = HeaderOf(ptr);
    if (!HasMagic(hdr) || size > kMaxRequest) {
        return nullptr;
    }
    unsigned char cls = hdr->bytes[1];
    if (cls == kLargeClass) {
        LargeLink *link = LinkOf(hdr);
        LargeLink *next = link->next, *prev = link->prev;
        LargeLink *moved = static_cast<LargeLink *>(
            realloc(link, (size_t)size + sizeof(LargeLink) + kHeaderSize));
        if (moved == nullptr) {
            return nullptr;
        }
        if (moved != link) {
            next->prev = moved;
            prev->next = moved;
        }
        BlockHeader *movedHdr = reinterpret_cast<BlockHeader *>(
            reinterpret_cast<char *>(moved) + sizeof(LargeLink));
        DropLargeSize(movedHdr);
        SetLargeSize(movedHdr, size);
        return reinterpret_cast<char *>(moved) + sizeof(LargeLink) +
               kHeaderSize;
    }
    if (cls >= kNumClasses) {
        return nullptr;
    }
    unsigned have = ClassSize(cls);
    unsigned long long need = (unsigned long long)size + kHeaderSize;
    if (need <= have && (need * 2 >= have || cls == 0)) {
        return ptr;
    }
    char *fresh = JixpAlloc(size);
    if (fresh == nullptr) {
        return nullptr;
    }
    unsigned keep = have - kHeaderSize;
    memcpy(fresh, ptr, keep < size ? keep : size);
    JixpFree(ptr);
    return fresh;
}

void JixFinalizeAllocSubsystem(void) {
    while (state.chunks != nullptr) {
        Chunk *next = state.chunks->next;
        free(state.chunks);
        state.chunks = next;
    }
    LargeLink *link = state.largeHead.next;
    while (link != &state.largeHead) {
        LargeLink *next = link->next;
        free(link);
        link = next;
    }
    state.largeHead.next = state.largeHead.prev = &state.largeHead;
    for (auto &head : state.freeLists) {
        head = nullptr;
    }
    heapBytes = 0;
}

#endif /* JIX_SYSTEM_MALLOC */

void JixFinalizeMemorySubsystem(void) { JixFinalizeAllocSubsystem(); }

long long JixHeapBytes(void) { return heapBytes; }

char *Jix_Alloc(unsigned int size) {
    char *result = JixpAlloc(size);
    if (result == nullptr) {
        Jix_Panic("unable to alloc %u bytes", size);
    }
    return result;
}

char *Jix_Realloc(char *ptr, unsigned int size) {
    char *result = JixpRealloc(ptr, size);
    if (result == nullptr) {
        Jix_Panic("unable to realloc %u bytes", size);
    }
    return result;
}

void Jix_Free(char *ptr) { JixpFree(ptr); }

char *Jix_DbCkalloc(unsigned int size, const char *file, int line) {
    char *result = JixpAlloc(size);
    if (result == nullptr) {
        fflush(stdout);
        Jix_Panic("unable to alloc %u bytes, %s line %d", size, file, line);
    }
    return result;
}

char *Jix_DbCkrealloc(char *ptr, unsigned int size, const char *file,
                      int line) {
    char *result = JixpRealloc(ptr, size);
    if (result == nullptr) {
        fflush(stdout);
        Jix_Panic("unable to realloc %u bytes, %s line %d", size, file, line);
    }
    return result;
}

int Jix_DbCkfree(char *ptr, const char *file, int line) {
    JixpFree(ptr);
    return 0;
}

void Jix_InitMemory(Jix_Interp *interp) {}
void Jix_ValidateAllMemory(const char *file, int line) {}
void JixDumpMemoryInfo(void *outFile) {}
int Jix_DumpActiveMemory(const char *fileName) { return 0; }

} // extern "C"

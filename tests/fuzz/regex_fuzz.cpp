/*
 * regex_fuzz.cpp --
 *
 *	libFuzzer target for the regular-expression engine: compiles the
 *	input's pattern under the flags it names and runs it over the input's
 *	subject, then checks what must hold of every result: statuses are
 *	those of a match or a mismatch, positions lie inside the subject, and
 *	the answers do not depend on how many pairs were asked for, nor on
 *	the size of the run-time state cache.
 *
 *	Input: one byte of compile flags, one byte of execution flags, then
 *	the pattern and the subject in UTF-8 separated by the first NUL byte.
 *	See README.md for the build and run commands.
 */

#include "regex/jixRegex.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr int kMaxPairs = 64;
constexpr int kMaxBackrefSubject = 16;

/* Compile-flag combinations worth reaching, chosen by the first byte. */
constexpr int kCompileFlags[] = {
    REG_ARE,
    REG_EXTENDED,
    REG_BASIC,
    REG_LITERAL,
    REG_ARE | REG_ICASE,
    REG_ARE | REG_COMMENTS,
    REG_ARE | REG_NEWLINE,
    REG_ARE | REG_NEWLINE_STOP,
    REG_ARE | REG_NEWLINE_ANCHOR,
    REG_ARE | REG_NOSUB,
    REG_ARE | REG_PARTIAL,
    REG_ARE | REG_START_ONLY,
    REG_EXTENDED | REG_ICASE | REG_NEWLINE,
    REG_BASIC | REG_COMMENTS,
    REG_LITERAL | REG_ICASE,
    REG_ARE | REG_ICASE | REG_COMMENTS | REG_NEWLINE,
};

int Decode(const uint8_t *p, size_t n, Jix_UniChar *out) {
    int count = 0;
    size_t i = 0;
    while (i < n) {
        char buf[4] = {0, 0, 0, 0};
        size_t take = n - i < 3 ? n - i : 3;
        memcpy(buf, p + i, take);
        Jix_UniChar c;
        int used = Jix_UtfToUniChar(buf, &c);
        if (used <= 0 || (size_t)used > take) {
            used = 1;
            c = p[i];
        }
        out[count++] = c;
        i += (size_t)used;
    }
    return count;
}

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "regex_fuzz: %s\n", what);
    abort();
}

void CheckPairs(const Jix_RegExpIndices *m, int count, int n) {
    for (int i = 0; i < count; i++) {
        if (m[i].start == -1 && m[i].end == -1) {
            continue;
        }
        if (m[i].start < 0 || m[i].end < m[i].start || m[i].end > n) {
            Fail("pair out of range");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) {
        return 0;
    }
    int cflags = kCompileFlags[data[0] % (sizeof(kCompileFlags) / sizeof(int))];
    int eflags = data[1] & (REG_NOTBOL | REG_NOTEOL);
    bool small = (data[1] & 4) != 0;
    data += 2;
    size -= 2;
    size_t split = 0;
    while (split < size && data[split] != 0) {
        split++;
    }
    Jix_UniChar *pattern =
        reinterpret_cast<Jix_UniChar *>(malloc(sizeof(Jix_UniChar) * (split + 1)));
    size_t subjectBytes = split < size ? size - split - 1 : 0;
    Jix_UniChar *subject = reinterpret_cast<Jix_UniChar *>(
        malloc(sizeof(Jix_UniChar) * (subjectBytes + 1)));
    int plen = Decode(data, split, pattern);
    int slen = Decode(data + split + (split < size ? 1 : 0), subjectBytes, subject);

    JixRegex re;
    int status = JixRegComp(&re, pattern, plen, cflags);
    char message[128];
    JixRegMessage(status, &re, message, sizeof(message));
    /* Back references are matched by a search with retries, exponential in
     * the worst case by nature: keep their subjects short. */
    if (status == REG_OKAY && (re.info & REG_UBACKREF) && slen > kMaxBackrefSubject) {
        slen = kMaxBackrefSubject;
    }
    if (status == REG_OKAY) {
        Jix_RegExpIndices all[kMaxPairs], one[1], details = {-1, -1};
        int pairs = re.nsub + 1 < kMaxPairs ? re.nsub + 1 : kMaxPairs;
        int e1 = JixRegExec(&re, subject, slen, &details, pairs, all, eflags);
        if (e1 != REG_OKAY && e1 != REG_NOMATCH) {
            Fail("execution failed");
        }
        if (e1 == REG_OKAY && !(cflags & REG_NOSUB)) {
            CheckPairs(all, pairs, slen);
            for (int i = 1; i < pairs; i++) {
                if (all[i].start >= 0 &&
                    (all[i].start < all[0].start || all[i].end > all[0].end)) {
                    Fail("subexpression outside the match");
                }
            }
        }
        if ((cflags & REG_PARTIAL) &&
            (details.end != slen || details.start < 0 || details.start > slen)) {
            Fail("partial pair out of range");
        }
        int e2 = JixRegExec(&re, subject, slen, &details, 0, nullptr, eflags);
        if (e2 != e1) {
            Fail("answer depends on the pairs wanted");
        }
        int e3 = JixRegExec(&re, subject, slen, &details, 1, one,
                            eflags | (small ? REG_SMALL_CACHE : 0));
        if (e3 != e1) {
            Fail("answer depends on the cache");
        }
        if (e1 == REG_OKAY && !(cflags & REG_NOSUB) &&
            (one[0].start != all[0].start || one[0].end != all[0].end)) {
            Fail("overall match depends on the pairs wanted");
        }
        re.functions->free(&re);
    } else if (status == REG_ASSERT || status == REG_INVARG ||
               status == REG_MIXED) {
        Fail("compilation failed inside");
    }
    free(pattern);
    free(subject);
    return 0;
}

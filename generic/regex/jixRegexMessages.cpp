/*
 * jixRegexMessages.cpp --
 *
 *	The engine's statuses: their symbolic names and messages, and the
 *	message function that turns a status into text (or a name into a
 *	status, or a status into its name).
 */

#include "regex/jixRegex.h"

#include <stdio.h>
#include <string.h>

namespace {

// One row of the table that JixRegMessage searches both ways: by code through Find, and by name
// for REG_ATOI.
struct StatusText {
    int code;
    const char *name;
    const char *message;
};

constexpr StatusText kStatuses[] = {
    {REG_OKAY, "REG_OKAY", "no errors detected"},
    {REG_NOMATCH, "REG_NOMATCH", "failed to match"},
    {REG_BADPAT, "REG_BADPAT", "invalid regexp (reg version 0.4)"},
    {REG_ECOLLATE, "REG_ECOLLATE", "invalid collating element"},
    {REG_ECTYPE, "REG_ECTYPE", "invalid character class"},
    {REG_EESCAPE, "REG_EESCAPE", "invalid escape \\ sequence"},
    {REG_ESUBREG, "REG_ESUBREG", "invalid backreference number"},
    {REG_EBRACK, "REG_EBRACK", "brackets [] not balanced"},
    {REG_EPAREN, "REG_EPAREN", "parentheses () not balanced"},
    {REG_EBRACE, "REG_EBRACE", "braces {} not balanced"},
    {REG_BADBR, "REG_BADBR", "invalid repetition count(s)"},
    {REG_ERANGE, "REG_ERANGE", "invalid character range"},
    {REG_ESPACE, "REG_ESPACE", "out of memory"},
    {REG_BADRPT, "REG_BADRPT", "quantifier operand invalid"},
    {REG_ASSERT, "REG_ASSERT", "\"can't happen\" -- you found a bug"},
    {REG_INVARG, "REG_INVARG", "invalid argument to regex function"},
    {REG_MIXED, "REG_MIXED", "character widths of regex and string differ"},
    {REG_BADOPT, "REG_BADOPT", "invalid embedded option"},
};

// Linear search by status; nullptr means the code has no row, and the caller then formats the
// number into its scratch buffer.
const StatusText *Find(int code) {
    for (const StatusText &s : kStatuses) {
        if (s.code == code) {
            return &s;
        }
    }
    return nullptr;
}

} // namespace

// Picks a text, then copies as much of it as fits. The result is the size the whole text needs
// with its terminator, even when it was cut short, so a call with a null buffer or a zero size
// just measures it.
extern "C" int JixRegMessage(int code, const JixRegex *re, char *buf,
                             int bufSize) {
    (void)re;
    char scratch[64];
    const char *text;
    // Here buf is input as well as output: it holds the name to look up and is then overwritten
    // with the status in decimal. An unknown name gives "0".
    if (code == REG_ATOI) {
        int found = 0;
        for (const StatusText &s : kStatuses) {
            if (buf != nullptr && strcmp(s.name, buf) == 0) {
                found = s.code;
                break;
            }
        }
        snprintf(scratch, sizeof(scratch), "%d", found);
        text = scratch;
    } else if (code & REG_ITOA) {
        // The flag is carried on top of a status, so it is masked off before the lookup.
        const StatusText *s = Find(code & ~REG_ITOA);
        if (s != nullptr) {
            text = s->name;
        } else {
            snprintf(scratch, sizeof(scratch), "REG_%u",
                     (unsigned)(code & ~REG_ITOA));
            text = scratch;
        }
    } else {
        const StatusText *s = Find(code);
        if (s != nullptr) {
            text = s->message;
        } else {
            snprintf(scratch, sizeof(scratch),
                     "*** unknown regex error code 0x%x ***", (unsigned)code);
            text = scratch;
        }
    }
    int length = (int)strlen(text) + 1;
    if (buf != nullptr && bufSize > 0) {
        // Room is kept for the terminator: with bufSize 8, "out of memory" gives min(13, 7) = 7,
        // so buf gets "out of " and the call returns 14.
        int copy = length - 1 < bufSize - 1 ? length - 1 : bufSize - 1;
        memmove(buf, text, (size_t)copy);
        buf[copy] = '\0';
    }
    return length;
}

/*
 * jixParse.h --
 *
 *	Private declarations of the script parser beyond those in jixInt.h.
 *	JixUtfBackslashN is backslash substitution bounded by a byte count: a
 *	JIX_TOKEN_BS token of a script that is a range of a longer buffer must
 *	be substituted with its own size as the bound, so that bytes after the
 *	range (digits, say) cannot change its value or be read at all.
 */

#ifndef JIX_PARSE_H
#define JIX_PARSE_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * As Jix_UtfBackslash, reading at most numBytes bytes from src (a negative
 * count means the text is NUL-terminated). A NUL byte ends the sequence as
 * the end of the text does.
 */
JIX_INTERNAL int JixUtfBackslashN(const char *src, int numBytes,
                                  int *readPtr, char *dst);

/*
 * Completeness of a command that grows at its end, as the interactive shell
 * accumulates it line by line. JixCommandScanComplete answers exactly what
 * JixObjCommandComplete answers for the same text, but it carries the
 * parser's position over from one call to the next instead of parsing the
 * whole text again, so a command of n lines costs O(n) in all rather than
 * O(n^2). Each call must pass the text of the previous call with more bytes
 * appended; JixResetCommandScan starts a new command. The state lives in
 * the record (one frame per construct still open); a text that does not end
 * in a newline is checked from its start without moving the saved state,
 * because only at a line end is every decision the parser made final.
 */
typedef struct JixScanFrame {
    unsigned char kind;  /* which construct is open */
    unsigned char phase; /* where a script frame stands in its command */
    int value;           /* brace level, or the stop classes of a word */
} JixScanFrame;

#define JIX_NUM_STATIC_SCAN_FRAMES 8

typedef struct JixCommandScan {
    int scanned;      /* bytes of the text taken into the state */
    int lineJoinEnd;  /* just past the last backslash-newline, or -1 */
    int depth;        /* command substitutions and array indices open */
    int failed;       /* an error no more text can repair: complete */
    int numFrames;
    int framesAvailable;
    JixScanFrame *frames;
    JixScanFrame staticFrames[JIX_NUM_STATIC_SCAN_FRAMES];
} JixCommandScan;

JIX_INTERNAL void JixInitCommandScan(JixCommandScan *scanPtr);
JIX_INTERNAL void JixResetCommandScan(JixCommandScan *scanPtr);
JIX_INTERNAL void JixFreeCommandScan(JixCommandScan *scanPtr);
JIX_INTERNAL int JixCommandScanComplete(JixCommandScan *scanPtr,
                                        const char *script, int numBytes);

#ifdef __cplusplus
}
#endif

#endif /* JIX_PARSE_H */

/*
 * jixEncLoadInt.h --
 *
 *	Private to the encoding sources: the loaders that turn the text of an
 *	encoding file into a registered encoding, and the table data that
 *	escape-driven encodings borrow from their table sub-encodings.
 */

#ifndef JIX_ENC_LOAD_INT_H
#define JIX_ENC_LOAD_INT_H

#include "io/jixEncodingInt.h"

#include <string_view>

/* Client data of a table encoding ("S", "D" or "M" files). */
struct TableEncodingData {
    int fallback;              /* external code for unmapped characters */
    char prefixBytes[256];     /* byte b starts a two-byte character */
    unsigned short **toUnicode;   /* [first byte][second byte] */
    unsigned short **fromUnicode; /* [high byte][low byte] */
};

/*
 * Each takes the file's text after the type line and returns the new
 * encoding with one reference, or NULL when the text is malformed.
 */
Jix_Encoding JixLoadTableEncoding(const char *name, char type,
                                  std::string_view body);
Jix_Encoding JixLoadEscapeEncoding(const char *name, std::string_view body);

/* The table data of a table encoding, NULL for any other encoding. */
const TableEncodingData *JixTableEncodingData(Jix_Encoding encoding);

/*
 * True while an escape encoding fetches its sub-tables: the file loader
 * then refuses escape files, so no file can load itself endlessly.
 */
bool JixEscapeLoadInProgress();

/* Frees the client data of every registered escape encoding, first. */
void JixReleaseEscapeEncodings(Jix_HashTable *tablePtr);

/* Splits off the next line (without its newline) from `rest`. */
inline std::string_view JixNextLine(std::string_view &rest) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

/* Reads one UTF-8 character of at most `avail` bytes, never past them. */
int JixReadUtfChar(const char *src, int avail, Jix_UniChar *chPtr);

/* True when the source ends inside a character and more may follow. */
bool JixUtfWaitsForMore(const char *src, const char *srcEnd, int flags);

#endif /* JIX_ENC_LOAD_INT_H */

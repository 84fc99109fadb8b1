/*
 * jixUnixInit.cpp --
 *
 *	The POSIX share of process start-up: the running program's path
 *	(from /proc/self/exe), the core library's own file and JIX_LIBRARY
 *	(from which jixInit.cpp builds the library path), the system
 *	encoding chosen from the locale, and the jix_platform variables every
 *	interpreter receives. The Windows counterparts are in
 *	win/jixWinInit.cpp; both set the same keys.
 */

#include "platform/jixPlatform.h"

#include <ctype.h>
#include <dlfcn.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

void SetPlatformElement(Jix_Interp *interp, const char *key,
                        const char *value) {
    Jix_SetVar2(interp, "jix_platform", key, value, JIX_GLOBAL_ONLY);
}

const char *UserName() {
    const char *user = getenv("USER");
    if (user == nullptr || *user == '\0') {
        user = getenv("LOGNAME");
    }
    if (user == nullptr || *user == '\0') {
        struct passwd *pwPtr = getpwuid(getuid());
        user = (pwPtr != nullptr) ? pwPtr->pw_name : nullptr;
    }
    return user != nullptr ? user : "";
}

/*
 * Character-set names as the C library and locale names spell them
 * ("UTF-8", "utf8", "ISO-8859-15", "eucJP", "ANSI_X3.4-1968"), compared
 * in lower case without '-' and '_', and the encodings they stand for.
 * "iso8859-N", "cpN", "windows-N" and "ibmN" follow one rule each (see
 * EncodingForCodeset). The C locale's ASCII becomes iso8859-1, which
 * carries every byte through unchanged.
 */
struct CodesetName {
    const char *key;
    const char *encoding;
};

constexpr CodesetName kCodesetNames[] = {
    {"utf8", "utf-8"},          {"ansix3.41968", "iso8859-1"},
    {"ascii", "iso8859-1"},     {"usascii", "iso8859-1"},
    {"646", "iso8859-1"},       {"eucjp", "euc-jp"},
    {"ujis", "euc-jp"},         {"euckr", "euc-kr"},
    {"euccn", "euc-cn"},        {"gb2312", "euc-cn"},
    {"gbk", "cp936"},           {"big5", "big5"},
    {"big5hkscs", "big5"},      {"sjis", "shiftjis"},
    {"shiftjis", "shiftjis"},   {"mskanji", "shiftjis"},
    {"koi8r", "koi8-r"},        {"koi8u", "koi8-u"},
    {"tis620", "tis-620"},
};

/* What a locale without a character set, or with an unknown one, gets. */
constexpr const char *kFallbackEncoding = "iso8859-1";

/* Character-set names are short; longer ones are cut and match nothing. */
constexpr size_t kKeySize = 32;
constexpr size_t kNameSize = 64;

/* `key` minus `prefix` when it is all digits after it, else NULL. */
const char *DigitsAfter(const char *key, const char *prefix) {
    size_t length = strlen(prefix);
    if (strncmp(key, prefix, length) != 0 || key[length] == '\0') {
        return nullptr;
    }
    for (const char *p = key + length; *p != '\0'; p++) {
        if (!isdigit(static_cast<unsigned char>(*p))) {
            return nullptr;
        }
    }
    return key + length;
}

/* The encoding name for a character-set name, written into `out`. */
void EncodingForCodeset(const char *codeset, char *out) {
    char key[kKeySize];
    size_t n = 0;
    for (const char *p = codeset; *p != '\0' && n + 1 < kKeySize; p++) {
        if (*p != '-' && *p != '_') {
            key[n++] = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
        }
    }
    key[n] = '\0';
    for (const CodesetName &entry : kCodesetNames) {
        if (strcmp(key, entry.key) == 0) {
            snprintf(out, kNameSize, "%s", entry.encoding);
            return;
        }
    }
    const char *digits;
    if ((digits = DigitsAfter(key, "iso8859")) != nullptr) {
        snprintf(out, kNameSize, "iso8859-%s", digits);
    } else if ((digits = DigitsAfter(key, "cp")) != nullptr ||
               (digits = DigitsAfter(key, "windows")) != nullptr ||
               (digits = DigitsAfter(key, "ibm")) != nullptr) {
        snprintf(out, kNameSize, "cp%s", digits);
    } else {
        snprintf(out, kNameSize, "%s", kFallbackEncoding);
    }
}

/* The locale the environment selects for characters, as POSIX orders it. */
constexpr const char *kLocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

const char *LocaleName() {
    for (const char *variable : kLocaleVariables) {
        const char *value = getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

/*
 * The environment locale's character set, asked of the C library
 * without changing the process's own locale; for a locale this system
 * has not installed, the part of its name after the dot
 * ("de_DE.ISO-8859-15@euro"). Empty when the name has none.
 */
void LocaleCodeset(char *out) {
    out[0] = '\0';
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
        const char *codeset = nl_langinfo_l(CODESET, locale);
        snprintf(out, kNameSize, "%s", codeset != nullptr ? codeset : "");
        freelocale(locale);
        return;
    }
    const char *dot = strchr(LocaleName(), '.');
    if (dot != nullptr) {
        snprintf(out, kNameSize, "%.*s",
                 static_cast<int>(strcspn(dot + 1, "@")), dot + 1);
    }
}

} // namespace

extern "C" {

void JixpInitPlatform(void) {}

int JixpGetExecutablePath(const char *argv0, Jix_DString *dsPtr) {
    char buffer[PATH_MAX + 1];
    ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length > 0) {
        Jix_DStringAppend(dsPtr, buffer, static_cast<int>(length));
        return 1;
    }
    if (strchr(argv0, '/') != nullptr && realpath(argv0, buffer) != nullptr) {
        Jix_DStringAppend(dsPtr, buffer, -1);
        return 1;
    }
    return 0;
}

int JixpGetCoreLibraryFile(Jix_DString *dsPtr) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&JixpGetCoreLibraryFile), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] != '/') {
        return 0;
    }
    Jix_DStringAppend(dsPtr, info.dli_fname, -1);
    return 1;
}

int JixpGetLibraryVariable(Jix_DString *dsPtr) {
    const char *value = getenv("JIX_LIBRARY");
    if (value == nullptr) {
        return 0;
    }
    Jix_DStringAppend(dsPtr, value, -1);
    return 1;
}

/*
 * The system encoding is the locale's character set, as the Windows
 * build takes the ANSI code page. When its table is missing the
 * fallback is tried, and without encoding files the system encoding
 * stays "identity". Binary channels rely on iso8859-1 staying loaded.
 */
void JixpSetInitialEncodings(void) {
    char codeset[kNameSize];
    char name[kNameSize];
    LocaleCodeset(codeset);
    EncodingForCodeset(codeset, name);
    if (Jix_SetSystemEncoding(nullptr, name) != JIX_OK) {
        (void)Jix_SetSystemEncoding(nullptr, kFallbackEncoding);
    }
    /* The reference is dropped when the encodings are finalised. */
    (void)Jix_GetEncoding(nullptr, "iso8859-1");
}

void JixpSetVariables(Jix_Interp *interp) {
    Jix_SetVar(interp, "jixDefaultLibrary", "", JIX_GLOBAL_ONLY);
    SetPlatformElement(interp, "platform", "unix");
    struct utsname name;
    if (uname(&name) == 0) {
        SetPlatformElement(interp, "os", name.sysname);
        SetPlatformElement(interp, "osVersion", name.release);
        SetPlatformElement(interp, "machine", name.machine);
    } else {
        SetPlatformElement(interp, "os", "");
        SetPlatformElement(interp, "osVersion", "");
        SetPlatformElement(interp, "machine", "");
    }
    SetPlatformElement(interp, "debug", "1");
    SetPlatformElement(interp, "user", UserName());
}

} // extern "C"

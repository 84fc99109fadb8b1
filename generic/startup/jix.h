/*
 * jix.h --
 *
 *	The public C interface of the Jix core library (jixcore). Everything an
 *	embedding application or an extension needs is declared here: the value
 *	cell and its types, text and list helpers, hash tables, dynamic strings,
 *	the script parser, results, and the allocator. The header is plain C and
 *	may be included from C or C++ programs; record layouts and constants are
 *	part of the binary interface and never change order.
 */

#ifndef JIX_H
#define JIX_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version of the core and of the script language. */
#define JIX_MAJOR_VERSION 8
#define JIX_MINOR_VERSION 2
#define JIX_ALPHA_RELEASE 0
#define JIX_BETA_RELEASE 1
#define JIX_FINAL_RELEASE 2
#define JIX_RELEASE_LEVEL JIX_FINAL_RELEASE
#define JIX_RELEASE_SERIAL 0
#define JIX_VERSION "8.2"
#define JIX_PATCH_LEVEL "8.2.0"

/*
 * Storage class of exported functions. The core defines BUILD_jixcore while
 * it is compiled; a program that links the core's objects into itself
 * instead of the library (the test programs) defines JIX_STATIC_CORE;
 * everybody else imports.
 */
#if defined(_WIN32)
#  if defined(BUILD_jixcore)
#    define JIX_STORAGE_CLASS __declspec(dllexport)
#  elif defined(JIX_STATIC_CORE)
#    define JIX_STORAGE_CLASS
#  else
/* A build of the core without BUILD_jixcore would land in this branch and declare its own
   functions as imported. */
#    define JIX_STORAGE_CLASS __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
/* Keeps these functions exported even when the library is compiled with hidden visibility as the
   default. */
#  define JIX_STORAGE_CLASS __attribute__((visibility("default")))
#else
#  define JIX_STORAGE_CLASS
#endif
/* Used in front of the exported declarations in place of a plain extern, so that one macro decides
   how they cross the library boundary. */
#define JIX_EXTERN extern JIX_STORAGE_CLASS

#if defined(__GNUC__)
/* f is the position of the format parameter and a that of the first variable argument, both
   counted from 1. Jix_Panic uses (1, 2), and the compiler then checks its arguments against the
   format. */
#  define JIX_FORMAT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#  define JIX_NORETURN_ATTR
#else
/* Other compilers have no such attribute syntax, so the macro vanishes and the declarations stay
   valid. */
#  define JIX_FORMAT_PRINTF(f, a)
#  define JIX_NORETURN_ATTR
#endif

/* An untyped pointer that is registered along with a callback and handed back to it; what it
   points to is a matter between the registering code and its callback. */
typedef void *ClientData;

/* Completion codes. */
#define JIX_OK 0
/* Success is 0, so a completion code used as a truth value is true for everything else, including
   JIX_RETURN, JIX_BREAK and JIX_CONTINUE. */
#define JIX_ERROR 1
#define JIX_RETURN 2
#define JIX_BREAK 3
#define JIX_CONTINUE 4

/* Counts characters without the terminator, which is why Jix_SavedResult declares its buffer one
   larger. */
#define JIX_RESULT_SIZE 200

/* ------------------------------------------------------------------------
 * Interpreters: the public view. The first three fields are those of the
 * private record; extensions may read them.
 */

typedef void(Jix_FreeProc)(char *blockPtr);

/* These three are marker values in the shape of a function pointer. Code that is given a
   Jix_FreeProc must compare against them before it calls through the pointer. */
#define JIX_STATIC ((Jix_FreeProc *)0)
#define JIX_VOLATILE ((Jix_FreeProc *)1)
#define JIX_DYNAMIC ((Jix_FreeProc *)3)

/* Mirrors the head of a larger private record. Programs should use the pointers they are given and
   not create or copy this struct, whose size is not that of an interpreter. */
typedef struct Jix_Interp {
    char *result;
    /* Says how `result` is to be released: one of the JIX_STATIC, JIX_VOLATILE and JIX_DYNAMIC
       markers, or a real procedure. */
    Jix_FreeProc *freeProc;
    int errorLine;
} Jix_Interp;

/* The underlying struct is left incomplete, so outside code can store and pass the handle but not
   look inside. Jix_Command and Jix_Trace are already pointers, while Jix_Namespace and
   Jix_CallFrame name the structs themselves. */
typedef struct Jix_Command_ *Jix_Command;
typedef struct Jix_Trace_ *Jix_Trace;
typedef struct Jix_Namespace Jix_Namespace;
typedef struct Jix_CallFrame Jix_CallFrame;

/* ------------------------------------------------------------------------
 * Values.
 */

typedef struct Jix_Obj Jix_Obj;

/* Releases what internalRep refers to, not the cell. The "regexp" type, for instance, drops one
   reference to its compiled record here. */
typedef void(Jix_FreeInternalRepProc)(Jix_Obj *objPtr);
/* Has to fill in both the internal representation and typePtr of the copy. Whether the two values
   then share data, as "regexp" values do, is the type's choice. */
typedef void(Jix_DupInternalRepProc)(Jix_Obj *srcPtr, Jix_Obj *dupPtr);
/* Produces `bytes` and `length` from the internal representation. A type that leaves this null
   must make sure the string form exists before it takes over the value. */
typedef void(Jix_UpdateStringProc)(Jix_Obj *objPtr);
/* Returns JIX_OK or JIX_ERROR. On failure the value should be left as it was, as the "regexp" type
   does by compiling before it replaces anything. */
typedef int(Jix_SetFromAnyProc)(Jix_Interp *interp, Jix_Obj *objPtr);

/* A type is identified by the address of this record, not by its name, so the record must stay in
   place for as long as values of the type exist. */
typedef struct Jix_ObjType {
    const char *name;
    /* May be null for types whose representation needs no release, so test it before calling, as
       Jix_GetRegExpFromObj does. */
    Jix_FreeInternalRepProc *freeIntRepProc;
    Jix_DupInternalRepProc *dupIntRepProc;
    Jix_UpdateStringProc *updateStringProc;
    Jix_SetFromAnyProc *setFromAnyProc;
} Jix_ObjType;

/*
 * The value cell. `longValue` always holds a 32-bit two's complement number,
 * on every build, even where a C long is wider.
 */
struct Jix_Obj {
    /* Number of holders. Jix_NewObj results are passed on or held with Jix_IncrRefCount; a cell is
       freed when a decrement brings the count to 0 or below. */
    int refCount;
    char *bytes;
    /* Counts bytes of UTF-8, which differs from the character count as soon as the text goes
       beyond ASCII. */
    int length;
    /* Null when the value has no internal representation, so it has to be tested before any of the
       type's procedures is reached through it. */
    Jix_ObjType *typePtr;
    /* typePtr decides which member is meaningful; reading another one reinterprets foreign data.
       The "regexp" type uses otherValuePtr. */
    union {
        long longValue;
        double doubleValue;
        void *otherValuePtr;
        /* Room for types that need two pointers without allocating a record of their own. */
        struct {
            void *ptr1;
            void *ptr2;
        } twoPtrValue;
    } internalRep;
};

/* The slow path of Jix_DecrRefCount, exported because the macro expands in the code of
   applications and extensions. */
JIX_EXTERN void JixFreeObj(Jix_Obj *objPtr);

#define Jix_IncrRefCount(objPtr) (++(objPtr)->refCount)
/* The argument is copied to a local first, so an expression with side effects is evaluated once.
   The do-while shell makes the macro one statement, usable before an else. Because the test is <=
   0, a fresh value with no holders is freed too. */
#define Jix_DecrRefCount(objPtr)                                               \
    do {                                                                       \
        Jix_Obj *_jixObjPtr = (objPtr);                                        \
        if (--_jixObjPtr->refCount <= 0) {                                     \
            JixFreeObj(_jixObjPtr);                                            \
        }                                                                      \
    } while (0)
/* True when someone besides the caller holds the value. Changing it in place would then show
   through to the other holders, so a writer duplicates it first with Jix_DuplicateObj. */
#define Jix_IsShared(objPtr) ((objPtr)->refCount > 1)

JIX_EXTERN Jix_Obj *Jix_NewObj(void);
/* The Db variants take the same arguments as their plain counterparts plus the source file and
   line of the call. */
JIX_EXTERN Jix_Obj *Jix_DbNewObj(const char *file, int line);
JIX_EXTERN Jix_Obj *Jix_DuplicateObj(Jix_Obj *objPtr);
JIX_EXTERN void JixAllocateFreeObjects(void);
/* The text belongs to the value: the regular-expression commands use it without freeing it, and it
   should not be kept once the value may have changed or gone. */
JIX_EXTERN char *Jix_GetString(Jix_Obj *objPtr);
/* Also reports the byte length, which spares a strlen and serves callers that need an explicit
   length, such as the pattern cache. */
JIX_EXTERN char *Jix_GetStringFromObj(Jix_Obj *objPtr, int *lengthPtr);
JIX_EXTERN void Jix_InvalidateStringRep(Jix_Obj *objPtr);
JIX_EXTERN void Jix_DbIncrRefCount(Jix_Obj *objPtr, const char *file,
                                   int line);
JIX_EXTERN void Jix_DbDecrRefCount(Jix_Obj *objPtr, const char *file,
                                   int line);
JIX_EXTERN int Jix_DbIsShared(Jix_Obj *objPtr, const char *file, int line);

JIX_EXTERN void Jix_RegisterObjType(Jix_ObjType *typePtr);
JIX_EXTERN Jix_ObjType *Jix_GetObjType(const char *typeName);
JIX_EXTERN int Jix_AppendAllObjTypes(Jix_Interp *interp, Jix_Obj *objPtr);
JIX_EXTERN int Jix_ConvertToType(Jix_Interp *interp, Jix_Obj *objPtr,
                                 Jix_ObjType *typePtr);

JIX_EXTERN Jix_Obj *Jix_NewBooleanObj(int boolValue);
JIX_EXTERN Jix_Obj *Jix_DbNewBooleanObj(int boolValue, const char *file,
                                        int line);
JIX_EXTERN void Jix_SetBooleanObj(Jix_Obj *objPtr, int boolValue);
/* The Get...FromObj functions return a completion code and deliver the number through the last
   pointer, which is to be read only after JIX_OK. */
JIX_EXTERN int Jix_GetBooleanFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                     int *boolPtr);
JIX_EXTERN Jix_Obj *Jix_NewIntObj(int intValue);
JIX_EXTERN Jix_Obj *Jix_NewLongObj(long longValue);
JIX_EXTERN Jix_Obj *Jix_DbNewLongObj(long longValue, const char *file,
                                     int line);
JIX_EXTERN void Jix_SetIntObj(Jix_Obj *objPtr, int intValue);
JIX_EXTERN void Jix_SetLongObj(Jix_Obj *objPtr, long longValue);
JIX_EXTERN int Jix_GetIntFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                 int *intPtr);
JIX_EXTERN int Jix_GetLongFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                  long *longPtr);
JIX_EXTERN Jix_Obj *Jix_NewDoubleObj(double doubleValue);
JIX_EXTERN Jix_Obj *Jix_DbNewDoubleObj(double doubleValue, const char *file,
                                       int line);
JIX_EXTERN void Jix_SetDoubleObj(Jix_Obj *objPtr, double doubleValue);
JIX_EXTERN int Jix_GetDoubleFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                    double *doublePtr);

/* Works on plain text where Jix_GetIntFromObj works on a value; the completion code and the output
   pointer are used alike. */
JIX_EXTERN int Jix_GetInt(Jix_Interp *interp, const char *string,
                          int *intPtr);
JIX_EXTERN int JixGetLong(Jix_Interp *interp, const char *string,
                          long *longPtr);
JIX_EXTERN int Jix_GetDouble(Jix_Interp *interp, const char *string,
                             double *doublePtr);
JIX_EXTERN int Jix_GetBoolean(Jix_Interp *interp, const char *string,
                              int *boolPtr);

/* Passed as `flags` to Jix_GetIndexFromObj to refuse abbreviations; the regexp and regsub commands
   use it for their switches. */
#define JIX_EXACT 1

/* The table ends with a null pointer. The position of the matching entry goes to indexPtr, so
   callers can tie flag bits or switch cases to the table order. `msg` names the kind of word in
   the error text. */
JIX_EXTERN int Jix_GetIndexFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                   const char *const *tablePtr,
                                   const char *msg, int flags, int *indexPtr);
JIX_EXTERN int Jix_GetIndexFromObjStruct(Jix_Interp *interp, Jix_Obj *objPtr,
                                         const void *tablePtr, int offset,
                                         const char *msg, int flags,
                                         int *indexPtr);
/* objc here is the number of leading words to show before the usage text, not the number the
   command received; regexp passes 1 for its own name. */
JIX_EXTERN void Jix_WrongNumArgs(Jix_Interp *interp, int objc,
                                 Jix_Obj *const objv[], const char *message);

/* String values. */

JIX_EXTERN Jix_Obj *Jix_NewStringObj(const char *bytes, int length);
JIX_EXTERN Jix_Obj *Jix_DbNewStringObj(const char *bytes, int length,
                                       const char *file, int line);

/* Sixteen bits wide, so one unit covers code points up to U+FFFF. */
typedef unsigned short Jix_UniChar;
/* Follows from the 16-bit character: U+0041 takes one byte in UTF-8, U+00E9 two, and U+20AC three,
   the longest form below U+10000. */
#define JIX_UTF_MAX 3

/* numChars counts 16-bit characters, not bytes; the same holds for the other functions that take
   Jix_UniChar text. */
JIX_EXTERN Jix_Obj *Jix_NewUnicodeObj(const Jix_UniChar *unicode,
                                      int numChars);
JIX_EXTERN void Jix_SetStringObj(Jix_Obj *objPtr, const char *bytes,
                                 int length);
JIX_EXTERN void Jix_SetUnicodeObj(Jix_Obj *objPtr, const Jix_UniChar *unicode,
                                  int numChars);
JIX_EXTERN void Jix_SetObjLength(Jix_Obj *objPtr, int length);
/* Counts characters, so it is the right bound for the array from Jix_GetUnicode. A value holding
   one U+00E9 has character length 1 and byte length 2. */
JIX_EXTERN int Jix_GetCharLength(Jix_Obj *objPtr);
JIX_EXTERN Jix_UniChar Jix_GetUniChar(Jix_Obj *objPtr, int index);
/* Points into storage owned by the value. Operations on the value may rebuild it, so regsub
   fetches the pointer again after each match instead of keeping it. */
JIX_EXTERN Jix_UniChar *Jix_GetUnicode(Jix_Obj *objPtr);
/* Both ends are inclusive character indices. A half-open match from 2 to 4 is therefore requested
   as 2, 3. */
JIX_EXTERN Jix_Obj *Jix_GetRange(Jix_Obj *objPtr, int first, int last);
/* The length is in bytes, which lets a caller append a slice of a longer string without
   terminating it first. */
JIX_EXTERN void Jix_AppendToObj(Jix_Obj *objPtr, const char *bytes,
                                int length);
/* The length is in characters, unlike that of Jix_AppendToObj. The text is converted as needed by
   the value, so UTF-8 and 16-bit pieces can be mixed in one result. */
JIX_EXTERN void Jix_AppendUnicodeToObj(Jix_Obj *objPtr,
                                       const Jix_UniChar *unicode,
                                       int length);
JIX_EXTERN void Jix_AppendObjToObj(Jix_Obj *objPtr, Jix_Obj *appendObjPtr);
JIX_EXTERN void Jix_AppendStringsToObj(Jix_Obj *objPtr, ...);
JIX_EXTERN void Jix_AppendStringsToObjVA(Jix_Obj *objPtr, va_list argList);

/* Byte arrays. */

JIX_EXTERN Jix_Obj *Jix_NewByteArrayObj(const unsigned char *bytes,
                                        int length);
JIX_EXTERN Jix_Obj *Jix_DbNewByteArrayObj(const unsigned char *bytes,
                                          int length, const char *file,
                                          int line);
JIX_EXTERN void Jix_SetByteArrayObj(Jix_Obj *objPtr,
                                    const unsigned char *bytes, int length);
/* Delivers raw bytes with their count through lengthPtr. Binary data may contain zero bytes, so
   the count and not a terminator marks the end. */
JIX_EXTERN unsigned char *Jix_GetByteArrayFromObj(Jix_Obj *objPtr,
                                                  int *lengthPtr);
JIX_EXTERN unsigned char *Jix_SetByteArrayLength(Jix_Obj *objPtr,
                                                 int length);

/* ------------------------------------------------------------------------
 * UTF-8 text and character classes.
 */

typedef struct Jix_DString Jix_DString;

JIX_EXTERN int Jix_UniCharToUtf(int ch, char *buf);
JIX_EXTERN int Jix_UtfToUniChar(const char *src, Jix_UniChar *chPtr);
JIX_EXTERN char *Jix_UniCharToUtfDString(const Jix_UniChar *wString,
                                         int numChars, Jix_DString *dsPtr);
/* The converted text lives in dsPtr, which the caller initialises before and frees after use. A
   length of -1 means up to the terminator. The dynamic string's length is in bytes; divide it by
   sizeof(Jix_UniChar) to get characters. */
JIX_EXTERN Jix_UniChar *Jix_UtfToUniCharDString(const char *string,
                                                int length,
                                                Jix_DString *dsPtr);
JIX_EXTERN int Jix_UtfCharComplete(const char *src, int length);
JIX_EXTERN int Jix_NumUtfChars(const char *src, int length);
JIX_EXTERN const char *Jix_UtfFindFirst(const char *string, int ch);
JIX_EXTERN const char *Jix_UtfFindLast(const char *string, int ch);
JIX_EXTERN const char *Jix_UtfNext(const char *src);
JIX_EXTERN const char *Jix_UtfPrev(const char *src, const char *start);
JIX_EXTERN Jix_UniChar Jix_UniCharAtIndex(const char *src, int index);
/* The index counts characters, so the text has to be walked from the front: in U+00E9 followed by
   "ab", index 2 is the byte at offset 3. Jix_RegExpRange uses it to turn match positions into
   pointers. */
JIX_EXTERN const char *Jix_UtfAtIndex(const char *src, int index);
JIX_EXTERN int Jix_UniCharLen(const Jix_UniChar *str);
JIX_EXTERN int Jix_UtfNcmp(const char *s1, const char *s2,
                           unsigned long n);
JIX_EXTERN int Jix_UtfNcasecmp(const char *s1, const char *s2,
                               unsigned long n);
JIX_EXTERN int Jix_UniCharNcmp(const Jix_UniChar *cs, const Jix_UniChar *ct,
                               unsigned long n);
JIX_EXTERN Jix_UniChar Jix_UniCharToUpper(int ch);
JIX_EXTERN Jix_UniChar Jix_UniCharToLower(int ch);
JIX_EXTERN Jix_UniChar Jix_UniCharToTitle(int ch);
JIX_EXTERN int Jix_UtfToUpper(char *src);
JIX_EXTERN int Jix_UtfToLower(char *src);
JIX_EXTERN int Jix_UtfToTitle(char *src);
JIX_EXTERN int Jix_UniCharIsAlpha(int ch);
JIX_EXTERN int Jix_UniCharIsAlnum(int ch);
JIX_EXTERN int Jix_UniCharIsDigit(int ch);
JIX_EXTERN int Jix_UniCharIsUpper(int ch);
JIX_EXTERN int Jix_UniCharIsLower(int ch);
JIX_EXTERN int Jix_UniCharIsControl(int ch);
JIX_EXTERN int Jix_UniCharIsSpace(int ch);
JIX_EXTERN int Jix_UniCharIsPunct(int ch);
JIX_EXTERN int Jix_UniCharIsPrint(int ch);
JIX_EXTERN int Jix_UniCharIsGraph(int ch);
JIX_EXTERN int Jix_UniCharIsWordChar(int ch);

/* ------------------------------------------------------------------------
 * Lists.
 */

#define JIX_DONT_USE_BRACES 1

JIX_EXTERN int Jix_SplitList(Jix_Interp *interp, const char *list,
                             int *argcPtr, char ***argvPtr);
JIX_EXTERN int Jix_ScanElement(const char *string, int *flagPtr);
JIX_EXTERN int Jix_ScanCountedElement(const char *string, int length,
                                      int *flagPtr);
JIX_EXTERN int Jix_ConvertElement(const char *src, char *dst, int flags);
JIX_EXTERN int Jix_ConvertCountedElement(const char *src, int length,
                                         char *dst, int flags);
JIX_EXTERN char *Jix_Merge(int argc, char *const *argv);
JIX_EXTERN char Jix_Backslash(const char *src, int *readPtr);
JIX_EXTERN char *Jix_Concat(int argc, char *const *argv);
JIX_EXTERN Jix_Obj *Jix_ConcatObj(int objc, Jix_Obj *const objv[]);

/* The list takes its own references to the elements, so freshly made values can be passed and
   forgotten, as regexp does for an index pair. */
JIX_EXTERN Jix_Obj *Jix_NewListObj(int objc, Jix_Obj *const objv[]);
JIX_EXTERN Jix_Obj *Jix_DbNewListObj(int objc, Jix_Obj *const objv[],
                                     const char *file, int line);
JIX_EXTERN void Jix_SetListObj(Jix_Obj *objPtr, int objc,
                               Jix_Obj *const objv[]);
JIX_EXTERN int Jix_ListObjGetElements(Jix_Interp *interp, Jix_Obj *listPtr,
                                      int *objcPtr, Jix_Obj ***objvPtr);
JIX_EXTERN int Jix_ListObjLength(Jix_Interp *interp, Jix_Obj *listPtr,
                                 int *intPtr);
JIX_EXTERN int Jix_ListObjIndex(Jix_Interp *interp, Jix_Obj *listPtr,
                                int index, Jix_Obj **objPtrPtr);
JIX_EXTERN int Jix_ListObjAppendElement(Jix_Interp *interp, Jix_Obj *listPtr,
                                        Jix_Obj *objPtr);
JIX_EXTERN int Jix_ListObjAppendList(Jix_Interp *interp, Jix_Obj *listPtr,
                                     Jix_Obj *elemListPtr);
/* Replaces `count` elements from `first` with the objc values of objv, so one call covers
   insertion (count 0) and deletion (objc 0). */
JIX_EXTERN int Jix_ListObjReplace(Jix_Interp *interp, Jix_Obj *listPtr,
                                  int first, int count, int objc,
                                  Jix_Obj *const objv[]);

/* ------------------------------------------------------------------------
 * Hash tables.
 */

typedef struct Jix_HashEntry Jix_HashEntry;
/* Entries and tables point at each other, so both names are declared before either struct. */
typedef struct Jix_HashTable Jix_HashTable;

/* One key with its value, linked into the chain of its bucket. The record is part of the public
   layout because the access macros read its fields directly. */
struct Jix_HashEntry {
    Jix_HashEntry *nextPtr;
    /* With this back pointer and bucketPtr, Jix_DeleteHashEntry can work from the entry alone,
       without the table or the key. */
    Jix_HashTable *tablePtr;
    Jix_HashEntry **bucketPtr;
    ClientData clientData;
    /* The declared sizes are minimums. A longer string key runs on past the struct, so entries
       must not be copied by assignment or measured with sizeof. */
    union {
        char *oneWordValue;
        int words[1];
        char string[4];
    } key;
};

/* Small tables can live entirely in the buckets inside the table record, without a separate
   allocation. */
#define JIX_SMALL_HASH_TABLE 4

/* `buckets` can point at staticBuckets inside the same record, so a table must not be moved or
   copied by assignment: the copy would still refer to the original. */
struct Jix_HashTable {
    Jix_HashEntry **buckets;
    Jix_HashEntry *staticBuckets[JIX_SMALL_HASH_TABLE];
    int numBuckets;
    int numEntries;
    int rebuildSize;
    int downShift;
    int mask;
    /* Chosen in Jix_InitHashTable and read by Jix_GetHashKey to select the union member, so it
       must not change while the table has entries. */
    int keyType;
    /* Lookup and creation go through these two pointers, which lets the key type pick its own
       comparison and hashing. They are set up by initialisation, so the macros cannot be used on a
       table before that. */
    Jix_HashEntry *(*findProc)(Jix_HashTable *tablePtr, const char *key);
    Jix_HashEntry *(*createProc)(Jix_HashTable *tablePtr, const char *key,
                                 int *newPtr);
};

/* Caller-owned state of a walk through a table. Jix_FirstHashEntry fills it in, and
   Jix_NextHashEntry needs nothing else to go on. */
typedef struct Jix_HashSearch {
    Jix_HashTable *tablePtr;
    int nextIndex;
    Jix_HashEntry *nextEntryPtr;
} Jix_HashSearch;

/* Keys stored in the entry itself; with JIX_ONE_WORD_KEYS the pointer value is the key, so equal
   texts at different addresses are different keys. */
#define JIX_STRING_KEYS 0
#define JIX_ONE_WORD_KEYS 1

/* Reads the field directly, so h must be a real entry and not a null lookup result. The table
   stores the pointer without managing what it refers to. */
#define Jix_GetHashValue(h) ((h)->clientData)
#define Jix_SetHashValue(h, value) ((h)->clientData = (ClientData)(value))
/* Gives the stored word itself for one-word keys and otherwise an address inside the entry, which
   is good only as long as the entry exists. */
#define Jix_GetHashKey(tablePtr, h)                                            \
    ((char *)(((tablePtr)->keyType == JIX_ONE_WORD_KEYS)                      \
                  ? (h)->key.oneWordValue                                      \
                  : (h)->key.string))
/* tablePtr appears twice in the expansion, so pass an argument without side effects. The key is
   cast, which allows one-word keys of other pointer types. */
#define Jix_FindHashEntry(tablePtr, key)                                       \
    (*((tablePtr)->findProc))(tablePtr, (const char *)(key))
/* Finds or adds the entry for the key; newPtr tells the caller which of the two happened, so that
   a value is set up for new entries only. */
#define Jix_CreateHashEntry(tablePtr, key, newPtr)                             \
    (*((tablePtr)->createProc))(tablePtr, (const char *)(key), newPtr)

JIX_EXTERN void Jix_InitHashTable(Jix_HashTable *tablePtr, int keyType);
JIX_EXTERN void Jix_DeleteHashTable(Jix_HashTable *tablePtr);
JIX_EXTERN void Jix_DeleteHashEntry(Jix_HashEntry *entryPtr);
JIX_EXTERN Jix_HashEntry *Jix_FirstHashEntry(Jix_HashTable *tablePtr,
                                             Jix_HashSearch *searchPtr);
JIX_EXTERN Jix_HashEntry *Jix_NextHashEntry(Jix_HashSearch *searchPtr);
JIX_EXTERN char *Jix_HashStats(Jix_HashTable *tablePtr);

/* ------------------------------------------------------------------------
 * Dynamic strings, matching and number text.
 */

#define JIX_DSTRING_STATIC_SIZE 200

/* A growable text buffer, normally a local variable. `string` can point at staticSpace in the same
   record, so the struct must not be copied by assignment. It has to be initialised before use and
   freed or handed over afterwards. */
struct Jix_DString {
    char *string;
    /* Counts bytes, also when the buffer holds 16-bit characters. */
    int length;
    int spaceAvl;
    char staticSpace[JIX_DSTRING_STATIC_SIZE];
};

/* Expands to the field itself, so it costs nothing and always shows the current length. */
#define Jix_DStringLength(dsPtr) ((dsPtr)->length)
/* Appending may move the text to a larger buffer, so read the pointer again after each change. */
#define Jix_DStringValue(dsPtr) ((dsPtr)->string)
#define Jix_DStringTrunc Jix_DStringSetLength

JIX_EXTERN void Jix_DStringInit(Jix_DString *dsPtr);
JIX_EXTERN char *Jix_DStringAppend(Jix_DString *dsPtr, const char *string,
                                   int length);
JIX_EXTERN char *Jix_DStringAppendElement(Jix_DString *dsPtr,
                                          const char *string);
JIX_EXTERN void Jix_DStringSetLength(Jix_DString *dsPtr, int length);
/* Ends the life of the contents, so pointers taken from the buffer are dead afterwards. The
   regular-expression code calls it as soon as the engine has finished with the converted text. */
JIX_EXTERN void Jix_DStringFree(Jix_DString *dsPtr);
/* Hands the text to the interpreter as its result; JixRegAbout ends with it in place of
   Jix_DStringFree. */
JIX_EXTERN void Jix_DStringResult(Jix_Interp *interp, Jix_DString *dsPtr);
JIX_EXTERN void Jix_DStringGetResult(Jix_Interp *interp, Jix_DString *dsPtr);
/* Elements appended between this call and Jix_DStringEndSublist form one nested list element, so
   the two calls must be paired. */
JIX_EXTERN void Jix_DStringStartSublist(Jix_DString *dsPtr);
JIX_EXTERN void Jix_DStringEndSublist(Jix_DString *dsPtr);

/* The text comes first and the pattern second, the same order as in Jix_RegExpMatch. */
JIX_EXTERN int Jix_StringMatch(const char *string, const char *pattern);
JIX_EXTERN int Jix_StringCaseMatch(const char *string, const char *pattern,
                                   int nocase);

#define JIX_DOUBLE_SPACE 27
/* Enough for any 64-bit number in decimal: -9223372036854775808 has 20 characters, and the
   terminator makes 21. */
#define JIX_INTEGER_SPACE 24

/* dst comes without a size, so the caller must provide the room, for which JIX_DOUBLE_SPACE is
   meant. */
JIX_EXTERN void Jix_PrintDouble(Jix_Interp *interp, double value, char *dst);

/* ------------------------------------------------------------------------
 * The script parser.
 */

#define JIX_TOKEN_WORD 1
/* The token types are separate bits, so one mask test can ask for several of them at once. */
#define JIX_TOKEN_SIMPLE_WORD 2
#define JIX_TOKEN_TEXT 4
#define JIX_TOKEN_BS 8
#define JIX_TOKEN_COMMAND 16
#define JIX_TOKEN_VARIABLE 32
#define JIX_TOKEN_SUB_EXPR 64
#define JIX_TOKEN_OPERATOR 128

/* The values for Jix_Parse.errorType. Zero means no error, the others name what was wrong with the
   text. */
#define JIX_PARSE_SUCCESS 0
#define JIX_PARSE_QUOTE_EXTRA 1
#define JIX_PARSE_BRACE_EXTRA 2
#define JIX_PARSE_MISSING_BRACE 3
#define JIX_PARSE_MISSING_BRACKET 4
#define JIX_PARSE_MISSING_PAREN 5
#define JIX_PARSE_MISSING_QUOTE 6
#define JIX_PARSE_MISSING_VAR_BRACE 7
#define JIX_PARSE_SYNTAX 8
#define JIX_PARSE_BAD_NUMBER 9

/* One piece of parsed text. `start` points into the script itself and the piece is not terminated,
   so it must be read together with `size`. numComponents gives the flat token array its tree
   shape. */
typedef struct Jix_Token {
    int type;
    const char *start;
    int size;
    int numComponents;
} Jix_Token;

/* Part of the binary interface: it sets the size of Jix_Parse, which callers allocate themselves. */
#define NUM_STATIC_TOKENS 20

/* Caller-owned result of a parse. Its pointers refer to the parsed text, which therefore has to
   stay unchanged while the tokens are in use. */
typedef struct Jix_Parse {
    const char *commentStart;
    int commentSize;
    const char *commandStart;
    int commandSize;
    int numWords;
    /* Can point at staticTokens in this record or at a larger array, so read tokens through it,
       and do not copy the struct by assignment. */
    Jix_Token *tokenPtr;
    int numTokens;
    int tokensAvailable;
    int errorType;
    const char *string;
    const char *end;
    Jix_Interp *interp;
    const char *term;
    int incomplete;
    Jix_Token staticTokens[NUM_STATIC_TOKENS];
} Jix_Parse;

JIX_EXTERN int Jix_ParseCommand(Jix_Interp *interp, const char *string,
                                int numBytes, int nested,
                                Jix_Parse *parsePtr);
/* Call it after each parse whose tokens are no longer needed; tokens reached through tokenPtr must
   not be used afterwards. */
JIX_EXTERN void Jix_FreeParse(Jix_Parse *parsePtr);
JIX_EXTERN int Jix_ParseVarName(Jix_Interp *interp, const char *string,
                                int numBytes, Jix_Parse *parsePtr,
                                int append);
JIX_EXTERN int Jix_ParseBraces(Jix_Interp *interp, const char *string,
                               int numBytes, Jix_Parse *parsePtr, int append,
                               const char **termPtr);
/* The closing position comes back through termPtr, so the caller can go on reading after the
   quoted part. */
JIX_EXTERN int Jix_ParseQuotedString(Jix_Interp *interp, const char *string,
                                     int numBytes, Jix_Parse *parsePtr,
                                     int append, const char **termPtr);
JIX_EXTERN int Jix_CommandComplete(const char *cmd);
JIX_EXTERN int Jix_UtfBackslash(const char *src, int *readPtr, char *dst);

/* ------------------------------------------------------------------------
 * The expression parser: a tree of JIX_TOKEN_SUB_EXPR and
 * JIX_TOKEN_OPERATOR tokens, released with Jix_FreeParse.
 */

JIX_EXTERN int Jix_ParseExpr(Jix_Interp *interp, const char *string,
                             int numBytes, Jix_Parse *parsePtr);

/* ------------------------------------------------------------------------
 * Results and error information.
 */

typedef struct Jix_SavedResult {
    /* Caller-owned storage for an interpreter's result while other code runs. A filled record must
       go to either Jix_RestoreResult or Jix_DiscardResult, not to both. */
    char *result;
    Jix_FreeProc *freeProc;
    Jix_Obj *objResultPtr;
    char *appendResult;
    int appendAvl;
    int appendUsed;
    /* JIX_RESULT_SIZE characters and the terminator. */
    char resultSpace[JIX_RESULT_SIZE + 1];
} Jix_SavedResult;

JIX_EXTERN void Jix_SetResult(Jix_Interp *interp, char *string,
                              Jix_FreeProc *freeProc);
JIX_EXTERN const char *Jix_GetStringResult(Jix_Interp *interp);
/* The interpreter keeps its own reference, so a fresh value can be passed directly, as regexp and
   regsub do with their counts. */
JIX_EXTERN void Jix_SetObjResult(Jix_Interp *interp, Jix_Obj *resultObjPtr);
JIX_EXTERN Jix_Obj *Jix_GetObjResult(Jix_Interp *interp);
/* The strings end with a null pointer, which needs the cast (char *)NULL: a bare 0 in a variable
   argument list may be passed as an int. The text is added to the present result, so start with
   Jix_ResetResult to replace it. */
JIX_EXTERN void Jix_AppendResult(Jix_Interp *interp, ...);
JIX_EXTERN void Jix_AppendResultVA(Jix_Interp *interp, va_list argList);
JIX_EXTERN void Jix_AppendElement(Jix_Interp *interp, const char *string);
JIX_EXTERN void Jix_ResetResult(Jix_Interp *interp);
JIX_EXTERN void Jix_FreeResult(Jix_Interp *interp);
JIX_EXTERN void Jix_SaveResult(Jix_Interp *interp,
                               Jix_SavedResult *statePtr);
JIX_EXTERN void Jix_RestoreResult(Jix_Interp *interp,
                                  Jix_SavedResult *statePtr);
JIX_EXTERN void Jix_DiscardResult(Jix_SavedResult *statePtr);
/* Takes the words of the error code as separate strings, ended by a null pointer like
   Jix_AppendResult. Regular-expression errors pass "REGEXP", the status name and the message. */
JIX_EXTERN void Jix_SetErrorCode(Jix_Interp *interp, ...);
JIX_EXTERN void Jix_SetErrorCodeVA(Jix_Interp *interp, va_list argList);
JIX_EXTERN void Jix_SetObjErrorCode(Jix_Interp *interp, Jix_Obj *errorObjPtr);
JIX_EXTERN void Jix_AddErrorInfo(Jix_Interp *interp, const char *message);
JIX_EXTERN void Jix_AddObjErrorInfo(Jix_Interp *interp, const char *message,
                                    int length);

/* ------------------------------------------------------------------------
 * Interpreters and variables (the parts the value layer relies on).
 */

#define JIX_GLOBAL_ONLY 0x1
/* The flags from here to JIX_TRACE_ARRAY are separate bits in one number, so they can be combined
   with |. */
#define JIX_NAMESPACE_ONLY 0x2
#define JIX_APPEND_VALUE 0x4
#define JIX_LIST_ELEMENT 0x8
#define JIX_TRACE_READS 0x10
#define JIX_TRACE_WRITES 0x20
#define JIX_TRACE_UNSETS 0x40
#define JIX_TRACE_DESTROYED 0x80
#define JIX_INTERP_DESTROYED 0x100
/* Asks for an error message in the interpreter. regexp and regsub pass 0 when they set variables
   and write a message of their own. */
#define JIX_LEAVE_ERR_MSG 0x200
#define JIX_TRACE_ARRAY 0x800

JIX_EXTERN Jix_Interp *Jix_CreateInterp(void);
JIX_EXTERN void Jix_DeleteInterp(Jix_Interp *interp);
JIX_EXTERN int Jix_InterpDeleted(Jix_Interp *interp);

JIX_EXTERN Jix_Obj *Jix_GetVar2Ex(Jix_Interp *interp, const char *part1,
                                  const char *part2, int flags);
JIX_EXTERN Jix_Obj *Jix_SetVar2Ex(Jix_Interp *interp, const char *part1,
                                  const char *part2, Jix_Obj *newValuePtr,
                                  int flags);
JIX_EXTERN const char *Jix_GetVar(Jix_Interp *interp, const char *varName,
                                  int flags);
JIX_EXTERN const char *Jix_SetVar(Jix_Interp *interp, const char *varName,
                                  const char *newValue, int flags);

/* ------------------------------------------------------------------------
 * Variables: access by name, links between variables, traces, and
 * variables linked to C storage.
 */

typedef struct Jix_Var_ *Jix_Var;

/* A trace procedure returns NULL, or the text of an error message. */
typedef char *(Jix_VarTraceProc)(ClientData clientData, Jix_Interp *interp,
                                 const char *name1, const char *name2,
                                 int flags);

/* The types are small numbers, not bits. JIX_LINK_READ_ONLY lies above them and is added with |: a
   read-only integer is 1 | 0x80 = 0x81. */
#define JIX_LINK_INT 1
#define JIX_LINK_DOUBLE 2
#define JIX_LINK_BOOLEAN 3
#define JIX_LINK_STRING 4
#define JIX_LINK_READ_ONLY 0x80

JIX_EXTERN Jix_Obj *Jix_ObjGetVar2(Jix_Interp *interp, Jix_Obj *part1Ptr,
                                   Jix_Obj *part2Ptr, int flags);
/* part2Ptr is null when the name comes as one word. A null result means the assignment failed. The
   caller should hold newValuePtr during the call if it wants to release or use it afterwards. */
JIX_EXTERN Jix_Obj *Jix_ObjSetVar2(Jix_Interp *interp, Jix_Obj *part1Ptr,
                                   Jix_Obj *part2Ptr, Jix_Obj *newValuePtr,
                                   int flags);
JIX_EXTERN const char *Jix_GetVar2(Jix_Interp *interp, const char *part1,
                                   const char *part2, int flags);
JIX_EXTERN const char *Jix_SetVar2(Jix_Interp *interp, const char *part1,
                                   const char *part2, const char *newValue,
                                   int flags);
JIX_EXTERN int Jix_UnsetVar(Jix_Interp *interp, const char *varName,
                            int flags);
JIX_EXTERN int Jix_UnsetVar2(Jix_Interp *interp, const char *part1,
                             const char *part2, int flags);
JIX_EXTERN int Jix_UpVar(Jix_Interp *interp, const char *frameName,
                         const char *varName, const char *localName,
                         int flags);
JIX_EXTERN int Jix_UpVar2(Jix_Interp *interp, const char *frameName,
                          const char *part1, const char *part2,
                          const char *localName, int flags);
JIX_EXTERN void Jix_GetVariableFullName(Jix_Interp *interp, Jix_Var variable,
                                        Jix_Obj *objPtr);

JIX_EXTERN int Jix_TraceVar(Jix_Interp *interp, const char *varName,
                            int flags, Jix_VarTraceProc *proc,
                            ClientData clientData);
JIX_EXTERN int Jix_TraceVar2(Jix_Interp *interp, const char *part1,
                             const char *part2, int flags,
                             Jix_VarTraceProc *proc, ClientData clientData);
/* A trace is known by its procedure and clientData together, so both must be the same as in the
   Jix_TraceVar call, along with the flags. */
JIX_EXTERN void Jix_UntraceVar(Jix_Interp *interp, const char *varName,
                               int flags, Jix_VarTraceProc *proc,
                               ClientData clientData);
JIX_EXTERN void Jix_UntraceVar2(Jix_Interp *interp, const char *part1,
                                const char *part2, int flags,
                                Jix_VarTraceProc *proc,
                                ClientData clientData);
/* prevClientData lets a caller step through several traces that share a procedure, by passing the
   previous answer back in. */
JIX_EXTERN ClientData Jix_VarTraceInfo(Jix_Interp *interp,
                                       const char *varName, int flags,
                                       Jix_VarTraceProc *proc,
                                       ClientData prevClientData);
JIX_EXTERN ClientData Jix_VarTraceInfo2(Jix_Interp *interp,
                                        const char *part1, const char *part2,
                                        int flags, Jix_VarTraceProc *proc,
                                        ClientData prevClientData);

/* The type must agree with the C object at addr, whose address is passed as char * for every type.
   The storage has to exist until the link is removed. */
JIX_EXTERN int Jix_LinkVar(Jix_Interp *interp, const char *varName,
                           char *addr, int type);
JIX_EXTERN void Jix_UnlinkVar(Jix_Interp *interp, const char *varName);
JIX_EXTERN void Jix_UpdateLinkedVar(Jix_Interp *interp, const char *varName);

/* ------------------------------------------------------------------------
 * Commands, interpreter callbacks, command traces and math functions.
 */

typedef int(Jix_CmdProc)(ClientData clientData, Jix_Interp *interp, int argc,
                         const char *argv[]);
/* objv[0] is the command word, so arguments begin at index 1. The array is const, and a command
   that wants to keep one of the values takes its own reference. */
typedef int(Jix_ObjCmdProc)(ClientData clientData, Jix_Interp *interp,
                            int objc, Jix_Obj *const objv[]);
/* Runs when the command goes away, and is the place to release what clientData refers to. */
typedef void(Jix_CmdDeleteProc)(ClientData clientData);
typedef void(Jix_InterpDeleteProc)(ClientData clientData, Jix_Interp *interp);
typedef void(Jix_CmdTraceProc)(ClientData clientData, Jix_Interp *interp,
                               int level, const char *command,
                               Jix_CmdProc *proc, ClientData cmdClientData,
                               int argc, const char *argv[]);

/* Caller-owned description of a command's procedures. */
typedef struct Jix_CmdInfo {
    /* Each procedure has its own data pointer beside it: objProc goes with objClientData, proc
       with clientData and deleteProc with deleteData. Mixing them up hands a procedure the wrong
       data. */
    int isNativeObjectProc; /* 0: objProc is the adapter to proc */
    Jix_ObjCmdProc *objProc;
    ClientData objClientData;
    Jix_CmdProc *proc;
    ClientData clientData;
    Jix_CmdDeleteProc *deleteProc;
    ClientData deleteData;
    Jix_Namespace *namespacePtr;
} Jix_CmdInfo;

JIX_EXTERN Jix_Command Jix_CreateCommand(Jix_Interp *interp,
                                         const char *cmdName,
                                         Jix_CmdProc *proc,
                                         ClientData clientData,
                                         Jix_CmdDeleteProc *deleteProc);
/* The procedure receives its arguments as values, which keeps their internal representations
   between calls; this is what lets regexp reuse a compiled pattern. Jix_CreateCommand is the
   counterpart for plain strings. */
JIX_EXTERN Jix_Command Jix_CreateObjCommand(Jix_Interp *interp,
                                            const char *cmdName,
                                            Jix_ObjCmdProc *proc,
                                            ClientData clientData,
                                            Jix_CmdDeleteProc *deleteProc);
JIX_EXTERN int Jix_DeleteCommand(Jix_Interp *interp, const char *cmdName);
JIX_EXTERN int Jix_DeleteCommandFromToken(Jix_Interp *interp,
                                          Jix_Command command);
JIX_EXTERN int Jix_HideCommand(Jix_Interp *interp, const char *cmdName,
                               const char *hiddenCmdName);
JIX_EXTERN int Jix_ExposeCommand(Jix_Interp *interp,
                                 const char *hiddenCmdName,
                                 const char *cmdName);
JIX_EXTERN int Jix_GetCommandInfo(Jix_Interp *interp, const char *cmdName,
                                  Jix_CmdInfo *infoPtr);
JIX_EXTERN int Jix_SetCommandInfo(Jix_Interp *interp, const char *cmdName,
                                  const Jix_CmdInfo *infoPtr);
JIX_EXTERN const char *Jix_GetCommandName(Jix_Interp *interp,
                                          Jix_Command command);
JIX_EXTERN void Jix_GetCommandFullName(Jix_Interp *interp,
                                       Jix_Command command, Jix_Obj *objPtr);

JIX_EXTERN void Jix_SetAssocData(Jix_Interp *interp, const char *name,
                                 Jix_InterpDeleteProc *proc,
                                 ClientData clientData);
JIX_EXTERN ClientData Jix_GetAssocData(Jix_Interp *interp, const char *name,
                                       Jix_InterpDeleteProc **procPtr);
JIX_EXTERN void Jix_DeleteAssocData(Jix_Interp *interp, const char *name);
JIX_EXTERN void Jix_CallWhenDeleted(Jix_Interp *interp,
                                    Jix_InterpDeleteProc *proc,
                                    ClientData clientData);
/* Needs the same procedure and clientData pair that was given to Jix_CallWhenDeleted. */
JIX_EXTERN void Jix_DontCallWhenDeleted(Jix_Interp *interp,
                                        Jix_InterpDeleteProc *proc,
                                        ClientData clientData);

JIX_EXTERN Jix_Trace Jix_CreateTrace(Jix_Interp *interp, int level,
                                     Jix_CmdTraceProc *proc,
                                     ClientData clientData);
JIX_EXTERN void Jix_DeleteTrace(Jix_Interp *interp, Jix_Trace trace);

/* Values passed to and from math functions. */
#define JIX_MATH_INT 0
#define JIX_MATH_DOUBLE 1
/* Meaningful for declared argument types only: a Jix_MathValue that reaches the procedure is
   marked as integer or double. */
#define JIX_MATH_EITHER 2
#define JIX_MAX_MATH_ARGS 5

/* `type` says which of the two number fields counts. They are separate fields, not a union, so the
   other one is not a converted copy and must not be relied on. */
typedef struct Jix_MathValue {
    int type; /* JIX_MATH_INT or JIX_MATH_DOUBLE */
    long intValue;
    double doubleValue;
} Jix_MathValue;

/* Writes its answer to resultPtr, including the type, and returns a completion code. */
typedef int(Jix_MathProc)(ClientData clientData, Jix_Interp *interp,
                          Jix_MathValue *args, Jix_MathValue *resultPtr);

/* argTypes is an array with one entry for each of the numArgs arguments. */
JIX_EXTERN void Jix_CreateMathFunc(Jix_Interp *interp, const char *name,
                                   int numArgs, const int *argTypes,
                                   Jix_MathProc *proc, ClientData clientData);

JIX_EXTERN int Jix_SetRecursionLimit(Jix_Interp *interp, int depth);
JIX_EXTERN void Jix_AllowExceptions(Jix_Interp *interp);
JIX_EXTERN void Jix_GetVersion(int *majorPtr, int *minorPtr,
                               int *patchLevelPtr, int *typePtr);

/* ------------------------------------------------------------------------
 * Deferred freeing and asynchronous handlers.
 */

JIX_EXTERN void Jix_Preserve(ClientData clientData);
/* Balances one Jix_Preserve. Between the two calls a block passed to Jix_EventuallyFree stays
   usable, so the pointer must not be touched after the release. */
JIX_EXTERN void Jix_Release(ClientData clientData);
JIX_EXTERN void Jix_EventuallyFree(ClientData clientData,
                                   Jix_FreeProc *freeProc);

typedef struct Jix_AsyncHandler_ *Jix_AsyncHandler;
/* Receives the current completion code and returns the one to go on with, so a handler that has
   nothing to change returns `code`. */
typedef int(Jix_AsyncProc)(ClientData clientData, Jix_Interp *interp,
                           int code);

JIX_EXTERN Jix_AsyncHandler Jix_AsyncCreate(Jix_AsyncProc *proc,
                                            ClientData clientData);
/* Takes the handler alone, with no interpreter: marking just requests the work, and the procedure
   runs later through Jix_AsyncInvoke. */
JIX_EXTERN void Jix_AsyncMark(Jix_AsyncHandler async);
JIX_EXTERN int Jix_AsyncInvoke(Jix_Interp *interp, int code);
JIX_EXTERN int Jix_AsyncReady(void);
JIX_EXTERN void Jix_AsyncDelete(Jix_AsyncHandler async);

/* ------------------------------------------------------------------------
 * Evaluation.
 */

#define JIX_NO_EVAL 0x10000
/* The evaluation flags start at 0x10000, above the variable flags, which end at 0x800, so the two
   sets do not overlap. */
#define JIX_EVAL_GLOBAL 0x20000
#define JIX_EVAL_DIRECT 0x40000

JIX_EXTERN int Jix_EvalObjEx(Jix_Interp *interp, Jix_Obj *objPtr, int flags);
JIX_EXTERN int Jix_EvalObj(Jix_Interp *interp, Jix_Obj *objPtr);
JIX_EXTERN int Jix_GlobalEvalObj(Jix_Interp *interp, Jix_Obj *objPtr);
JIX_EXTERN int Jix_EvalEx(Jix_Interp *interp, const char *script,
                          int numBytes, int flags);
JIX_EXTERN int Jix_Eval(Jix_Interp *interp, const char *script);
JIX_EXTERN int Jix_GlobalEval(Jix_Interp *interp, const char *command);
JIX_EXTERN int Jix_VarEval(Jix_Interp *interp, ...);
JIX_EXTERN int Jix_VarEvalVA(Jix_Interp *interp, va_list argList);
/* Runs one command whose words are already separated, so no parsing or substitution of the words
   is involved. */
JIX_EXTERN int Jix_EvalObjv(Jix_Interp *interp, int objc,
                            Jix_Obj *const objv[], int flags);
JIX_EXTERN Jix_Obj *Jix_EvalTokens(Jix_Interp *interp, Jix_Token *tokenPtr,
                                   int count);
JIX_EXTERN void Jix_LogCommandInfo(Jix_Interp *interp, const char *script,
                                   const char *command, int length);
JIX_EXTERN int Jix_RecordAndEval(Jix_Interp *interp, const char *cmd,
                                 int flags);
JIX_EXTERN int Jix_RecordAndEvalObj(Jix_Interp *interp, Jix_Obj *cmdPtr,
                                    int flags);
JIX_EXTERN const char *Jix_ParseVar(Jix_Interp *interp, const char *string,
                                    const char **termPtr);

JIX_EXTERN int Jix_ExprObj(Jix_Interp *interp, Jix_Obj *objPtr,
                           Jix_Obj **resultPtrPtr);
/* The expression functions with an output pointer return a completion code; the number is to be
   read only after JIX_OK. */
JIX_EXTERN int Jix_ExprLongObj(Jix_Interp *interp, Jix_Obj *objPtr,
                               long *ptr);
JIX_EXTERN int Jix_ExprDoubleObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                 double *ptr);
JIX_EXTERN int Jix_ExprBooleanObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                  int *ptr);
JIX_EXTERN int Jix_ExprLong(Jix_Interp *interp, const char *string,
                            long *ptr);
JIX_EXTERN int Jix_ExprDouble(Jix_Interp *interp, const char *string,
                              double *ptr);
JIX_EXTERN int Jix_ExprBoolean(Jix_Interp *interp, const char *string,
                               int *ptr);
JIX_EXTERN int Jix_ExprString(Jix_Interp *interp, const char *string);

/* ------------------------------------------------------------------------
 * Encodings: named conversions between UTF-8 and external byte formats.
 * A null Jix_Encoding stands for the system encoding.
 */

typedef struct Jix_Encoding_ *Jix_Encoding;
/* Carries what a conversion must remember between pieces of one text, so the same variable has to
   be passed for all of them. */
typedef int Jix_EncodingState;

/* Marks the first piece of a text, and JIX_ENCODING_END the last. A text converted in one go
   carries both, 1 | 2 = 3. */
#define JIX_ENCODING_START 1
#define JIX_ENCODING_END 2
#define JIX_ENCODING_STOPONERROR 4

/* The conversion results are negative, so they cannot be confused with the completion codes 0 to 4
   that the same functions can return. */
#define JIX_CONVERT_MULTIBYTE (-1)
#define JIX_CONVERT_SYNTAX (-2)
#define JIX_CONVERT_UNKNOWN (-3)
/* The output buffer was too small. The caller can continue from the position reported through
   srcReadPtr with fresh space. */
#define JIX_CONVERT_NOSPACE (-4)

/* Reports three separate counts: source bytes consumed, output bytes written and characters
   produced. They differ as soon as a character takes more than one byte on either side. */
typedef int(Jix_EncodingConvertProc)(ClientData clientData, const char *src,
                                     int srcLen, int flags,
                                     Jix_EncodingState *statePtr, char *dst,
                                     int dstLen, int *srcReadPtr,
                                     int *dstWrotePtr, int *dstCharsPtr);
typedef void(Jix_EncodingFreeProc)(ClientData clientData);

/* Describes an encoding to Jix_CreateEncoding. The two conversion procedures share the clientData,
   which freeProc releases. */
typedef struct Jix_EncodingType {
    const char *encodingName;
    Jix_EncodingConvertProc *toUtfProc;
    Jix_EncodingConvertProc *fromUtfProc;
    Jix_EncodingFreeProc *freeProc;
    ClientData clientData;
    int nullSize; /* bytes of the external terminator: 1, or 2 */
} Jix_EncodingType;

JIX_EXTERN Jix_Encoding Jix_GetEncoding(Jix_Interp *interp, const char *name);
/* Gives back one encoding obtained from Jix_GetEncoding, so the calls have to balance. */
JIX_EXTERN void Jix_FreeEncoding(Jix_Encoding encoding);
JIX_EXTERN const char *Jix_GetEncodingName(Jix_Encoding encoding);
JIX_EXTERN void Jix_GetEncodingNames(Jix_Interp *interp);
JIX_EXTERN Jix_Encoding Jix_CreateEncoding(const Jix_EncodingType *typePtr);
JIX_EXTERN int Jix_SetSystemEncoding(Jix_Interp *interp, const char *name);
JIX_EXTERN void Jix_SetDefaultEncodingDir(const char *path);
JIX_EXTERN const char *Jix_GetDefaultEncodingDir(void);
JIX_EXTERN int Jix_ExternalToUtf(Jix_Interp *interp, Jix_Encoding encoding,
                                 const char *src, int srcLen, int flags,
                                 Jix_EncodingState *statePtr, char *dst,
                                 int dstLen, int *srcReadPtr,
                                 int *dstWrotePtr, int *dstCharsPtr);
JIX_EXTERN int Jix_UtfToExternal(Jix_Interp *interp, Jix_Encoding encoding,
                                 const char *src, int srcLen, int flags,
                                 Jix_EncodingState *statePtr, char *dst,
                                 int dstLen, int *srcReadPtr,
                                 int *dstWrotePtr, int *dstCharsPtr);
/* The result lives in dsPtr, which the caller frees with Jix_DStringFree when done. */
JIX_EXTERN char *Jix_ExternalToUtfDString(Jix_Encoding encoding,
                                          const char *src, int srcLen,
                                          Jix_DString *dsPtr);
JIX_EXTERN char *Jix_UtfToExternalDString(Jix_Encoding encoding,
                                          const char *src, int srcLen,
                                          Jix_DString *dsPtr);

/* ------------------------------------------------------------------------
 * Channels: byte streams (files, pipes, sockets, the console, serial
 * ports) with buffering, end-of-line translation and encodings; channel
 * drivers; and the POSIX error vocabulary that channel failures use.
 */

typedef struct Jix_Channel_ *Jix_Channel;

/* Directions, also the event mask bits. */
#define JIX_READABLE 2
/* Separate bits, so a channel open both ways has the mask 2 | 4 = 6. */
#define JIX_WRITABLE 4

/* Kinds of standard channel. */
#define JIX_STDIN 2
/* The standard channel kinds overlap numerically with the direction bits but are a set of their
   own; they belong in Jix_GetStdChannel and Jix_SetStdChannel, not in masks. */
#define JIX_STDOUT 4
#define JIX_STDERR 8

#define JIX_MODE_BLOCKING 0
#define JIX_MODE_NONBLOCKING 1

/* Flags of the two-sided close procedure: 0 closes the whole channel. */
#define JIX_CLOSE_READ 2

#define JIX_TRANSLATE_AUTO 0
#define JIX_TRANSLATE_CR 1
#define JIX_TRANSLATE_LF 2
#define JIX_TRANSLATE_CRLF 3

/* instanceData, the first argument of the driver procedures, is the pointer the driver gave to
   Jix_CreateChannel; it is how one set of procedures serves many channels. */
typedef int(Jix_DriverBlockModeProc)(ClientData instanceData, int mode);
typedef int(Jix_DriverCloseProc)(ClientData instanceData, Jix_Interp *interp);
typedef int(Jix_DriverClose2Proc)(ClientData instanceData, Jix_Interp *interp,
                                  int flags);
/* Returns a count, and on failure passes the POSIX error number through errorCodePtr instead of
   relying on a global. */
typedef int(Jix_DriverInputProc)(ClientData instanceData, char *buf,
                                 int toRead, int *errorCodePtr);
typedef int(Jix_DriverOutputProc)(ClientData instanceData, const char *buf,
                                  int toWrite, int *errorCodePtr);
typedef int(Jix_DriverSeekProc)(ClientData instanceData, long offset,
                                int mode, int *errorCodePtr);
typedef int(Jix_DriverSetOptionProc)(ClientData instanceData,
                                     Jix_Interp *interp,
                                     const char *optionName,
                                     const char *value);
typedef int(Jix_DriverGetOptionProc)(ClientData instanceData,
                                     Jix_Interp *interp,
                                     const char *optionName,
                                     Jix_DString *dsPtr);
typedef void(Jix_DriverWatchProc)(ClientData instanceData, int mask);
typedef int(Jix_DriverGetHandleProc)(ClientData instanceData, int direction,
                                     ClientData *handlePtr);

/* In the close field: the driver closes through its close2Proc instead. */
#define JIX_CLOSE2PROC ((Jix_DriverCloseProc *)1)

/* A channel driver. A null procedure: the driver lacks the operation. */
typedef struct Jix_ChannelType {
    /* Every channel of this driver refers to the one record, so it should be static data. The
       order of the fields is fixed, and initialisers without field names depend on it. */
    const char *typeName;
    Jix_DriverBlockModeProc *blockModeProc;
    /* Can hold the marker JIX_CLOSE2PROC, which is not a function, so it must be compared with
       that before a call. */
    Jix_DriverCloseProc *closeProc;
    Jix_DriverInputProc *inputProc;
    Jix_DriverOutputProc *outputProc;
    Jix_DriverSeekProc *seekProc;
    Jix_DriverSetOptionProc *setOptionProc;
    Jix_DriverGetOptionProc *getOptionProc;
    Jix_DriverWatchProc *watchProc;
    Jix_DriverGetHandleProc *getHandleProc;
    Jix_DriverClose2Proc *close2Proc;
} Jix_ChannelType;

typedef void(Jix_CloseProc)(ClientData clientData);

/* Filled by the stat procedures: 32-bit fields on every build. */
typedef struct Jix_StatBuf {
    int dev;
    unsigned short ino;
    unsigned short mode;
    short nlink;
    short uid;
    short gid;
    int rdev;
    unsigned int size;
    int atime; /* seconds since 1970 */
    int mtime;
    int ctime;
} Jix_StatBuf;

/* mask combines JIX_READABLE and JIX_WRITABLE to say which directions the channel supports. */
JIX_EXTERN Jix_Channel Jix_CreateChannel(Jix_ChannelType *typePtr,
                                         const char *chanName,
                                         ClientData instanceData, int mask);
JIX_EXTERN void Jix_RegisterChannel(Jix_Interp *interp, Jix_Channel chan);
JIX_EXTERN int Jix_UnregisterChannel(Jix_Interp *interp, Jix_Channel chan);
JIX_EXTERN Jix_Channel Jix_GetChannel(Jix_Interp *interp, const char *chanName,
                                      int *modePtr);
JIX_EXTERN Jix_Channel Jix_GetStdChannel(int type);
JIX_EXTERN void Jix_SetStdChannel(Jix_Channel channel, int type);
JIX_EXTERN void Jix_GetChannelNames(Jix_Interp *interp);
JIX_EXTERN int Jix_GetChannelMode(Jix_Channel chan);
JIX_EXTERN const char *Jix_GetChannelName(Jix_Channel chan);
JIX_EXTERN Jix_ChannelType *Jix_GetChannelType(Jix_Channel chan);
JIX_EXTERN ClientData Jix_GetChannelInstanceData(Jix_Channel chan);
JIX_EXTERN Jix_Channel Jix_GetStackedChannel(Jix_Channel chan);
JIX_EXTERN int Jix_GetChannelBufferSize(Jix_Channel chan);
JIX_EXTERN void Jix_SetChannelBufferSize(Jix_Channel chan, int sz);
JIX_EXTERN int Jix_GetChannelHandle(Jix_Channel chan, int direction,
                                    ClientData *handlePtr);
JIX_EXTERN int Jix_InputBlocked(Jix_Channel chan);
JIX_EXTERN int Jix_InputBuffered(Jix_Channel chan);
JIX_EXTERN int Jix_Eof(Jix_Channel chan);
JIX_EXTERN void Jix_CreateCloseHandler(Jix_Channel chan, Jix_CloseProc *proc,
                                       ClientData clientData);
/* Procedure and clientData must be the same pair that was given to Jix_CreateCloseHandler. */
JIX_EXTERN void Jix_DeleteCloseHandler(Jix_Channel chan, Jix_CloseProc *proc,
                                       ClientData clientData);
JIX_EXTERN int Jix_Close(Jix_Interp *interp, Jix_Channel chan);
JIX_EXTERN int Jix_GetChannelOption(Jix_Interp *interp, Jix_Channel chan,
                                    const char *optionName,
                                    Jix_DString *dsPtr);
JIX_EXTERN int Jix_SetChannelOption(Jix_Interp *interp, Jix_Channel chan,
                                    const char *optionName,
                                    const char *newValue);
JIX_EXTERN int Jix_BadChannelOption(Jix_Interp *interp,
                                    const char *optionName,
                                    const char *optionList);
JIX_EXTERN Jix_Channel Jix_StackChannel(Jix_Interp *interp,
                                        Jix_ChannelType *typePtr,
                                        ClientData instanceData, int mask,
                                        Jix_Channel prevChan);
JIX_EXTERN int Jix_UnstackChannel(Jix_Interp *interp, Jix_Channel chan);

/* Data paths: -1 on failure, the POSIX code in Jix_GetErrno(). */
JIX_EXTERN int Jix_Read(Jix_Channel chan, char *bufPtr, int toRead);
/* A nonzero appendFlag adds to the value instead of replacing its contents. Characters and not
   bytes are counted, since the channel's encoding is applied. */
JIX_EXTERN int Jix_ReadChars(Jix_Channel chan, Jix_Obj *objPtr, int toRead,
                             int appendFlag);
JIX_EXTERN int Jix_Gets(Jix_Channel chan, Jix_DString *dsPtr);
JIX_EXTERN int Jix_GetsObj(Jix_Channel chan, Jix_Obj *objPtr);
JIX_EXTERN int Jix_Ungets(Jix_Channel chan, const char *str, int len,
                          int atEnd);
JIX_EXTERN int Jix_Write(Jix_Channel chan, const char *s, int slen);
JIX_EXTERN int Jix_WriteChars(Jix_Channel chan, const char *src, int srcLen);
JIX_EXTERN int Jix_WriteObj(Jix_Channel chan, Jix_Obj *objPtr);
JIX_EXTERN int Jix_Flush(Jix_Channel chan);
JIX_EXTERN int Jix_Seek(Jix_Channel chan, int offset, int mode);
JIX_EXTERN int Jix_Tell(Jix_Channel chan);

/* Files and scripts. */
JIX_EXTERN Jix_Channel Jix_OpenFileChannel(Jix_Interp *interp,
                                           const char *fileName,
                                           const char *modeString,
                                           int permissions);
JIX_EXTERN Jix_Channel Jix_MakeFileChannel(ClientData handle, int mode);
JIX_EXTERN int Jix_EvalFile(Jix_Interp *interp, const char *fileName);

/* Native file names (home directory expansion, native separators). */
JIX_EXTERN char *Jix_TranslateFileName(Jix_Interp *interp, const char *name,
                                       Jix_DString *bufferPtr);

/*
 * Command pipelines: the redirection flags beside JIX_STDIN, JIX_STDOUT
 * and JIX_STDERR, and the channel over a pipeline's pipes.
 */
#define JIX_ENFORCE_MODE 16
JIX_EXTERN Jix_Channel Jix_OpenCommandChannel(Jix_Interp *interp, int argc,
                                              const char **argv, int flags);

/*
 * The processes a pipeline started. A Jix_Pid is the platform's token for
 * a process (a process id on POSIX systems, a process handle on Windows).
 * Detached processes are waited for in the background; Jix_WaitPid takes
 * JIX_WAIT_NOHANG to return at once while the child still runs.
 */
typedef struct Jix_Pid_ *Jix_Pid;
#define JIX_WAIT_NOHANG 1
JIX_EXTERN void Jix_DetachPids(int numPids, Jix_Pid *pidPtr);
JIX_EXTERN void Jix_ReapDetachedProcs(void);
JIX_EXTERN Jix_Pid Jix_WaitPid(Jix_Pid pid, int *statusPtr, int options);
#ifdef _WIN32
/*
 * Names for the system and back, in the interface form: 16-bit units for
 * the wide-character calls, the system encoding for the ANSI ones. Both
 * initialise dsPtr. Inside the core every name handed to Windows goes
 * through JixWinNativeName (win/jixWinInt.h), which uses the first.
 */
JIX_EXTERN char *Jix_WinUtfToTChar(const char *string, int len,
                                   Jix_DString *dsPtr);
JIX_EXTERN char *Jix_WinTCharToUtf(const char *string, int len,
                                   Jix_DString *dsPtr);
#endif

/*
 * TCP sockets. The accept procedure of a server gets each new connection
 * with the peer's dotted address and port; the channel is its to keep.
 */
typedef void(Jix_TcpAcceptProc)(ClientData callbackData, Jix_Channel chan,
                                char *address, int port);
JIX_EXTERN Jix_Channel Jix_OpenTcpClient(Jix_Interp *interp, int port,
                                         const char *host, const char *myaddr,
                                         int myport, int async);
JIX_EXTERN Jix_Channel Jix_OpenTcpServer(Jix_Interp *interp, int port,
                                         const char *myHost,
                                         Jix_TcpAcceptProc *acceptProc,
                                         ClientData clientData);
JIX_EXTERN Jix_Channel Jix_MakeTcpClientChannel(ClientData sock);
JIX_EXTERN const char *Jix_GetHostName(void);

/* POSIX error numbers and signals, named alike on every build. */
JIX_EXTERN int Jix_GetErrno(void);
JIX_EXTERN void Jix_SetErrno(int err);
JIX_EXTERN const char *Jix_PosixError(Jix_Interp *interp);
JIX_EXTERN const char *Jix_ErrnoId(void);
JIX_EXTERN const char *Jix_ErrnoMsg(int err);
JIX_EXTERN const char *Jix_SignalId(int sig);
JIX_EXTERN const char *Jix_SignalMsg(int sig);

/* ------------------------------------------------------------------------
 * The event loop: the queue of pending events and the sources that feed
 * it, the notifier that sleeps until something happens, timers and idle
 * callbacks, background errors and channel handlers.
 */

/* Kinds of event a pass of the loop looks at, and "do not block". */
#define JIX_DONT_WAIT 2
#define JIX_WINDOW_EVENTS 4
#define JIX_FILE_EVENTS 8
#define JIX_TIMER_EVENTS 16
#define JIX_IDLE_EVENTS 32
#define JIX_ALL_EVENTS (~JIX_DONT_WAIT)

/* Where Jix_QueueEvent puts an event. */
#define JIX_QUEUE_TAIL 0
#define JIX_QUEUE_HEAD 1
#define JIX_QUEUE_MARK 2

/* Service modes: whether a foreign message loop may service events. */
#define JIX_SERVICE_NONE 0
#define JIX_SERVICE_ALL 1

/* A time or an interval: two signed 32-bit fields on every build. */
typedef struct Jix_Time {
    int sec;
    int usec; /* 0..999999 */
} Jix_Time;

/*
 * The header of every queued event; the producer's own fields follow it
 * in the same allocation (Jix_Alloc), which the queue frees.
 */
typedef struct Jix_Event Jix_Event;
typedef int(Jix_EventProc)(Jix_Event *evPtr, int flags);
struct Jix_Event {
    Jix_EventProc *proc; /* 1: handled, free it; 0: leave it queued */
    struct Jix_Event *nextPtr;
};

typedef void(Jix_EventSetupProc)(ClientData clientData, int flags);
typedef void(Jix_EventCheckProc)(ClientData clientData, int flags);
typedef int(Jix_EventDeleteProc)(Jix_Event *evPtr, ClientData clientData);

typedef struct Jix_ThreadId_ *Jix_ThreadId;

/* The two ways the loop sleeps, replaceable by a host (Jix_SetNotifier). */
typedef void(Jix_SetTimerProc)(Jix_Time *timePtr);
typedef int(Jix_WaitForEventProc)(Jix_Time *timePtr);
typedef struct Jix_NotifierProcs {
    Jix_SetTimerProc *setTimerProc;
    Jix_WaitForEventProc *waitForEventProc;
} Jix_NotifierProcs;

JIX_EXTERN void Jix_CreateEventSource(Jix_EventSetupProc *setupProc,
                                      Jix_EventCheckProc *checkProc,
                                      ClientData clientData);
JIX_EXTERN void Jix_DeleteEventSource(Jix_EventSetupProc *setupProc,
                                      Jix_EventCheckProc *checkProc,
                                      ClientData clientData);
JIX_EXTERN void Jix_QueueEvent(Jix_Event *evPtr, int position);
JIX_EXTERN void Jix_ThreadQueueEvent(Jix_ThreadId threadId, Jix_Event *evPtr,
                                     int position);
JIX_EXTERN void Jix_DeleteEvents(Jix_EventDeleteProc *proc,
                                 ClientData clientData);
JIX_EXTERN int Jix_ServiceEvent(int flags);
JIX_EXTERN int Jix_GetServiceMode(void);
JIX_EXTERN int Jix_SetServiceMode(int mode);
JIX_EXTERN void Jix_SetMaxBlockTime(Jix_Time *timePtr);
JIX_EXTERN int Jix_DoOneEvent(int flags);
JIX_EXTERN int Jix_ServiceAll(void);
JIX_EXTERN void Jix_ThreadAlert(Jix_ThreadId threadId);
JIX_EXTERN Jix_ThreadId Jix_GetCurrentThread(void);

/* The platform's notifier. */
JIX_EXTERN ClientData Jix_InitNotifier(void);
JIX_EXTERN void Jix_FinalizeNotifier(ClientData clientData);
JIX_EXTERN void Jix_AlertNotifier(ClientData clientData);
JIX_EXTERN void Jix_SetTimer(Jix_Time *timePtr);
JIX_EXTERN void Jix_ServiceModeHook(int mode);
JIX_EXTERN int Jix_WaitForEvent(Jix_Time *timePtr);
JIX_EXTERN void Jix_Sleep(int ms);
JIX_EXTERN void Jix_SetNotifier(Jix_NotifierProcs *procsPtr);

/* Timers and idle callbacks. */
typedef void(Jix_TimerProc)(ClientData clientData);
typedef void(Jix_IdleProc)(ClientData clientData);

JIX_EXTERN int Jix_CreateTimerHandler(int milliseconds, Jix_TimerProc *proc,
                                      ClientData clientData);
JIX_EXTERN void Jix_DeleteTimerHandler(int token);
JIX_EXTERN void Jix_DoWhenIdle(Jix_IdleProc *proc, ClientData clientData);
JIX_EXTERN void Jix_CancelIdleCall(Jix_IdleProc *proc, ClientData clientData);
JIX_EXTERN void Jix_BackgroundError(Jix_Interp *interp);

/* Channel handlers: proc(clientData, mask of the events that occurred). */
typedef void(Jix_ChannelProc)(ClientData clientData, int mask);

JIX_EXTERN void Jix_CreateChannelHandler(Jix_Channel chan, int mask,
                                         Jix_ChannelProc *proc,
                                         ClientData clientData);
JIX_EXTERN void Jix_DeleteChannelHandler(Jix_Channel chan,
                                         Jix_ChannelProc *proc,
                                         ClientData clientData);
JIX_EXTERN void Jix_NotifyChannel(Jix_Channel chan, int mask);

/* ------------------------------------------------------------------------
 * Ending the process.
 */

JIX_EXTERN void Jix_Exit(int status);

/* ------------------------------------------------------------------------
 * Start-up, the script library, the shell main loop and finalisation.
 */

typedef void(Jix_ExitProc)(ClientData clientData);
typedef int(Jix_AppInitProc)(Jix_Interp *interp);

JIX_EXTERN void Jix_FindExecutable(const char *argv0);
JIX_EXTERN const char *Jix_GetNameOfExecutable(void);
JIX_EXTERN int Jix_Init(Jix_Interp *interp);
JIX_EXTERN void Jix_SourceRCFile(Jix_Interp *interp);
JIX_EXTERN void Jix_Main(int argc, char **argv, Jix_AppInitProc *appInitProc);

/*
 * A line reader for the interactive loop of Jix_Main, which a shell may
 * install before calling it (for example a line editor). When standard
 * input is a terminal the loop calls it instead of writing the prompt and
 * reading the channel: it gets the prompt text (UTF-8, what the prompt
 * script wrote, or the default prompt), whether the line continues an
 * incomplete command, and appends one line without its line end to the
 * value. It returns the number of characters appended, or -1 at the end
 * of the input, as Jix_GetsObj does.
 */
typedef int(Jix_MainLineProc)(ClientData clientData, Jix_Channel chan,
                              const char *prompt, int continued,
                              Jix_Obj *linePtr);
JIX_EXTERN void Jix_SetMainLineProc(Jix_MainLineProc *proc,
                                    ClientData clientData);
JIX_EXTERN void Jix_CreateExitHandler(Jix_ExitProc *proc,
                                      ClientData clientData);
JIX_EXTERN void Jix_DeleteExitHandler(Jix_ExitProc *proc,
                                      ClientData clientData);
JIX_EXTERN void Jix_CreateThreadExitHandler(Jix_ExitProc *proc,
                                            ClientData clientData);
JIX_EXTERN void Jix_DeleteThreadExitHandler(Jix_ExitProc *proc,
                                            ClientData clientData);
JIX_EXTERN void Jix_Finalize(void);
JIX_EXTERN void Jix_FinalizeThread(void);

/* ------------------------------------------------------------------------
 * Threads. The core runs on one thread: mutexes and conditions are
 * accepted and do nothing, a thread-data key has one zero-filled block
 * for the whole process (freed by Jix_FinalizeThread), and ending the
 * thread ends the process.
 */

typedef struct Jix_Mutex_ *Jix_Mutex;
typedef struct Jix_Condition_ *Jix_Condition;
typedef void *Jix_ThreadDataKey; /* start it at NULL */

JIX_EXTERN void *Jix_GetThreadData(Jix_ThreadDataKey *keyPtr, int size);
JIX_EXTERN void Jix_MutexLock(Jix_Mutex *mutexPtr);
JIX_EXTERN void Jix_MutexUnlock(Jix_Mutex *mutexPtr);
JIX_EXTERN void Jix_ConditionNotify(Jix_Condition *condPtr);
JIX_EXTERN void Jix_ConditionWait(Jix_Condition *condPtr, Jix_Mutex *mutexPtr,
                                  Jix_Time *timePtr);
JIX_EXTERN Jix_Mutex *Jix_GetAllocMutex(void);
JIX_EXTERN void Jix_ExitThread(int status);
#ifdef _WIN32
/* Records the module the core runs in; shells call it before anything. */
JIX_EXTERN void JixWinInit(void *hInstance);
#endif

/* ------------------------------------------------------------------------
 * Regular expressions: compiled patterns, their match positions, and
 * matching from C. Positions are character indices; a pair of -1, -1 means
 * that part took no part in the match. The compile and execution flags
 * (REG_ARE, REG_NOTBOL, ...) are in regex/jixRegexp.h, apart from this
 * header because the C library's <regex.h> uses the same names.
 */

typedef struct Jix_RegExp_ *Jix_RegExp;

/* A half-open range: `ab` found in "cab" gives 1 and 3, so end - start is the length, and an empty
   match has equal ends. */
typedef struct Jix_RegExpIndices {
    int start;
    int end;
} Jix_RegExpIndices;

/* Filled by Jix_RegExpGetInfo. `matches` has nsubs + 1 pairs, with the whole match at index 0, and
   belongs to the compiled expression: the next match overwrites it. */
typedef struct Jix_RegExpInfo {
    int nsubs;
    Jix_RegExpIndices *matches;
    int extendStart;
} Jix_RegExpInfo;

JIX_EXTERN Jix_RegExp Jix_RegExpCompile(Jix_Interp *interp,
                                        const char *string);
JIX_EXTERN int Jix_RegExpExec(Jix_Interp *interp, Jix_RegExp regexp,
                              const char *string, const char *start);
JIX_EXTERN void Jix_RegExpRange(Jix_RegExp regexp, int index,
                                const char **startPtr, const char **endPtr);
JIX_EXTERN int Jix_RegExpMatch(Jix_Interp *interp, const char *string,
                               const char *pattern);
JIX_EXTERN int Jix_RegExpExecObj(Jix_Interp *interp, Jix_RegExp regexp,
                                 Jix_Obj *objPtr, int offset, int nmatches,
                                 int flags);
JIX_EXTERN int Jix_RegExpMatchObj(Jix_Interp *interp, Jix_Obj *stringObj,
                                  Jix_Obj *patternObj);
JIX_EXTERN void Jix_RegExpGetInfo(Jix_RegExp regexp,
                                  Jix_RegExpInfo *infoPtr);
JIX_EXTERN Jix_RegExp Jix_GetRegExpFromObj(Jix_Interp *interp,
                                           Jix_Obj *objPtr, int flags);

/* ------------------------------------------------------------------------
 * File names, the file system and the environment.
 */

#define JIX_PATH_ABSOLUTE 0
#define JIX_PATH_RELATIVE 1
#define JIX_PATH_VOLUME_RELATIVE 2

JIX_EXTERN int Jix_GetPathType(const char *name);
/* One block holding the element pointers and texts; free it with Jix_Free. */
JIX_EXTERN void Jix_SplitPath(const char *name, int *argcPtr,
                              const char ***argvPtr);
JIX_EXTERN char *Jix_JoinPath(int argc, const char *const *argv,
                              Jix_DString *dsPtr);
JIX_EXTERN char *Jix_TranslateFileName(Jix_Interp *interp, const char *name,
                                       Jix_DString *bufferPtr);
JIX_EXTERN int Jix_Stat(const char *path, Jix_StatBuf *buf);
JIX_EXTERN int Jix_Access(const char *path, int mode);
JIX_EXTERN int Jix_Chdir(const char *dirName);
JIX_EXTERN char *Jix_GetCwd(Jix_Interp *interp, Jix_DString *dsPtr);
JIX_EXTERN int Jix_PutEnv(const char *string);

/* ------------------------------------------------------------------------
 * Child interpreters, aliases and safe interpreters; packages; loading
 * extensions and the stub tables through which extensions call the core.
 */

JIX_EXTERN Jix_Interp *Jix_CreateSlave(Jix_Interp *interp,
                                       const char *slaveName, int isSafe);
JIX_EXTERN Jix_Interp *Jix_GetSlave(Jix_Interp *interp,
                                    const char *slaveName);
JIX_EXTERN Jix_Interp *Jix_GetMaster(Jix_Interp *interp);
JIX_EXTERN int Jix_GetInterpPath(Jix_Interp *askingInterp,
                                 Jix_Interp *slaveInterp);
JIX_EXTERN int Jix_CreateAlias(Jix_Interp *slaveInterp, const char *slaveCmd,
                               Jix_Interp *targetInterp,
                               const char *targetCmd, int argc,
                               const char *const *argv);
JIX_EXTERN int Jix_CreateAliasObj(Jix_Interp *slaveInterp,
                                  const char *slaveCmd,
                                  Jix_Interp *targetInterp,
                                  const char *targetCmd, int objc,
                                  Jix_Obj *const objv[]);
JIX_EXTERN int Jix_GetAlias(Jix_Interp *interp, const char *slaveCmd,
                            Jix_Interp **targetInterpPtr,
                            const char **targetCmdPtr, int *argcPtr,
                            const char ***argvPtr);
JIX_EXTERN int Jix_GetAliasObj(Jix_Interp *interp, const char *slaveCmd,
                               Jix_Interp **targetInterpPtr,
                               const char **targetCmdPtr, int *objcPtr,
                               Jix_Obj ***objv);
JIX_EXTERN int Jix_IsSafe(Jix_Interp *interp);
JIX_EXTERN int Jix_MakeSafe(Jix_Interp *interp);

JIX_EXTERN int Jix_PkgProvideEx(Jix_Interp *interp, const char *name,
                                const char *version, ClientData clientData);
JIX_EXTERN int Jix_PkgProvide(Jix_Interp *interp, const char *name,
                              const char *version);
JIX_EXTERN const char *Jix_PkgRequireEx(Jix_Interp *interp, const char *name,
                                        const char *version, int exact,
                                        ClientData *clientDataPtr);
JIX_EXTERN const char *Jix_PkgRequire(Jix_Interp *interp, const char *name,
                                      const char *version, int exact);
JIX_EXTERN const char *Jix_PkgPresentEx(Jix_Interp *interp, const char *name,
                                        const char *version, int exact,
                                        ClientData *clientDataPtr);
JIX_EXTERN const char *Jix_PkgPresent(Jix_Interp *interp, const char *name,
                                      const char *version, int exact);

typedef int(Jix_PackageInitProc)(Jix_Interp *interp);

JIX_EXTERN void Jix_StaticPackage(Jix_Interp *interp, const char *pkgName,
                                  Jix_PackageInitProc *initProc,
                                  Jix_PackageInitProc *safeInitProc);

/* ------------------------------------------------------------------------
 * Memory and panic.
 */

typedef void(Jix_PanicProc)(const char *format, ...);

/* The size is an unsigned int, so callers with a wider type, such as a sizeof product, convert it
   explicitly. */
JIX_EXTERN char *Jix_Alloc(unsigned int size);
JIX_EXTERN char *Jix_Realloc(char *ptr, unsigned int size);
JIX_EXTERN void Jix_Free(char *ptr);
JIX_EXTERN char *Jix_DbCkalloc(unsigned int size, const char *file,
                               int line);
JIX_EXTERN char *Jix_DbCkrealloc(char *ptr, unsigned int size,
                                 const char *file, int line);
JIX_EXTERN int Jix_DbCkfree(char *ptr, const char *file, int line);
JIX_EXTERN void Jix_InitMemory(Jix_Interp *interp);
JIX_EXTERN void Jix_ValidateAllMemory(const char *file, int line);
JIX_EXTERN int Jix_DumpActiveMemory(const char *fileName);
JIX_EXTERN void Jix_SetPanicProc(Jix_PanicProc *panicProc);
JIX_EXTERN void Jix_Panic(const char *format, ...) JIX_FORMAT_PRINTF(1, 2);
JIX_EXTERN void Jix_PanicVA(const char *format, va_list argList);

/* The short names map straight to the public allocator, so a block from ckalloc may be released
   with either ckfree or Jix_Free; the pattern cache uses both. */
#define ckalloc(x) Jix_Alloc(x)
#define ckfree(x) Jix_Free(x)
/* The block may move, so only the returned pointer is to be used afterwards. */
#define ckrealloc(x, y) Jix_Realloc((x), (y))

#ifdef __cplusplus
}
#endif

#endif /* JIX_H */

/*
 * cheader.c --
 *
 *	A C program that includes the public header and calls into the core.
 *	It proves that the interface is plain C and links from C code.
 */

#include "jix.h"

#include <stdio.h>
#include <string.h>

/* Exercises the allocator, objects, dynamic strings and hash tables in turn; each result passes
   through check, which counts failures here, and main turns the count into the exit status. */
static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "cheader: %s failed\n", what);
        failures++;
    }
}

int main(void) {
    Jix_Obj *objPtr;
    Jix_DString ds;
    Jix_HashTable table;
    Jix_HashEntry *entryPtr;
    int isNew = 0;
    char *block = Jix_Alloc(10);

    check(block != NULL, "Jix_Alloc");
    /* Nine digits plus the terminating NUL fill the block exactly, so strcmp can still read it
       after the resize. */
    memcpy(block, "123456789", 10);
    block = Jix_Realloc(block, 100);
    check(strcmp(block, "123456789") == 0, "Jix_Realloc");
    Jix_Free(block);

    objPtr = Jix_NewIntObj(-5);
    Jix_IncrRefCount(objPtr);
    check(strcmp(Jix_GetString(objPtr), "-5") == 0, "int string");
    Jix_DecrRefCount(objPtr);

    Jix_DStringInit(&ds);
    Jix_DStringAppendElement(&ds, "a b");
    /* The embedded space forces the braces, which keep "a b" a single list element. */
    check(strcmp(Jix_DStringValue(&ds), "{a b}") == 0, "Jix_DStringAppendElement");
    Jix_DStringFree(&ds);

    Jix_InitHashTable(&table, JIX_STRING_KEYS);
    entryPtr = Jix_CreateHashEntry(&table, "key", &isNew);
    Jix_SetHashValue(entryPtr, &table);
    /* isNew started at 0, so 1 must come from the create call. */
    check(isNew == 1 && Jix_FindHashEntry(&table, "key") == entryPtr, "hash");
    Jix_DeleteHashTable(&table);

    /* A lower bound, since alignment may add padding. */
    check(sizeof(Jix_Obj) >= sizeof(int) + 3 * sizeof(void *), "Jix_Obj size");
    check(JIX_OK == 0 && JIX_CONTINUE == 4 && JIX_DYNAMIC == (Jix_FreeProc *)3, "constants");
    if (failures == 0) {
        printf("cheader: ok\n");
    }
    return failures != 0;
}

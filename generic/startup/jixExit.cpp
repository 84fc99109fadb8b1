/*
 * jixExit.cpp --
 *
 *	Ending the process on behalf of the `exit` command and of hosts.
 *	Process finalisation (exit handlers, flushing and closing channels,
 *	tearing down the process-wide tables) belongs in front of the exit
 *	once it exists; until then the C library's own exit flushes the
 *	standard streams.
 */

#include "jixInt.h"

#include <stdio.h>
#include <stdlib.h>

extern "C" {

void Jix_Exit(int status) {
    fflush(stdout);
    fflush(stderr);
    exit(status);
}

} // extern "C"

/*
 * jixExecute.cpp --
 *
 *	The execution engine: runs bytecode images on an evaluation stack.
 *	This file also owns the engine's process-wide state and its release at
 *	finalisation.
 */

#include "jixInt.h"

extern "C" {

void JixFinalizeExecution(void) {}

} // extern "C"

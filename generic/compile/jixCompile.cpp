/*
 * jixCompile.cpp --
 *
 *	Script compilation: turning scripts held in values into bytecode
 *	images that the execution engine runs. This file also owns the
 *	compiler's process-wide tables and their release at finalisation.
 */

#include "jixInt.h"

extern "C" {

void JixFinalizeCompilation(void) {}

} // extern "C"

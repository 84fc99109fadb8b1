/*
 * jixLineEdit.h --
 *
 *	Line editing for the console shell's interactive loop on a terminal
 *	(jixLineEdit.cpp, built when the editline library is found). Without
 *	it, and on Windows, where the console edits lines itself, installing
 *	the editor does nothing and the loop reads the channel as it is.
 */

#ifndef JIX_LINE_EDIT_H
#define JIX_LINE_EDIT_H

#include "jix.h"

#ifdef JIX_HAVE_LINE_EDIT
/* Hands the main loop a line editor that completes names in interp. */
void JixInstallLineEditor(Jix_Interp *interp);
#else
inline void JixInstallLineEditor(Jix_Interp *) {}
#endif

#endif /* JIX_LINE_EDIT_H */

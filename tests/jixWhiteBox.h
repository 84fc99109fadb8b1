/*
 * jixWhiteBox.h --
 *
 *	Every folder's headers of the core, private ones included, for the
 *	programs that link the core's objects and look inside it: the
 *	GoogleTest programs and the micro-benchmarks. The core itself never
 *	includes this: its folders see each other through their public
 *	headers only (doc/walls.md).
 */

#ifndef JIX_WHITE_BOX_H
#define JIX_WHITE_BOX_H

#include "jixInt.h"

#include "compile/jixCompile.h"
#include "events/jixEvent.h"
#include "files/jixFile.h"
#include "interp/jixChild.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "io/jixEncodingInt.h"
#include "io/jixIOInt.h"
#include "io/jixPipeInt.h"
#include "io/jixSockInt.h"
#include "platform/jixPlatform.h"
#include "startup/jixStartupInt.h"
#include "values/jixList.h"
#include "values/jixObjInt.h"
#include "values/jixValueSize.h"
#include "values/jixValues.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "vars/jixVarInt.h"

#endif /* JIX_WHITE_BOX_H */

/*
 * jixSerialOptions.cpp --
 *
 *	The -mode and -pollinterval options of serial channels, parsed and
 *	reported in one place for every platform's serial driver. A driver
 *	supplies how it reads and sets its line's mode and keeps the polling
 *	interval in its own record.
 */

#include "io/jixIO.h"
#include "values/jixValues.h"
#include "interp/jixInterp.h"
#include <stdio.h>
#include <string.h>

const char jixSerialBadMode[] =
    "bad value for -mode: should be baud,parity,data,stop";

namespace {

constexpr char kSerialOptions[] = "mode pollinterval";

bool OptionIs(const char *name, const char *option) {
    size_t len = strlen(name);
    return len >= 2 && strncmp(name, option, len) == 0;
}

/* One option's value: a name and value pair when all are asked for. */
void Report(Jix_DString *dsPtr, bool all, const char *name,
            const char *value) {
    if (all) {
        Jix_DStringAppendElement(dsPtr, name);
        Jix_DStringAppendElement(dsPtr, value);
    } else {
        Jix_DStringAppend(dsPtr, value, -1);
    }
}

} // namespace

int JixSerialSetOption(const JixSerialModeProcs *procs,
                       ClientData instanceData, int *pollIntervalPtr,
                       Jix_Interp *interp, const char *optionName,
                       const char *value) {
    if (OptionIs(optionName, "-mode")) {
        return procs->setMode(instanceData, interp, value);
    }
    if (OptionIs(optionName, "-pollinterval")) {
        return Jix_GetInt(interp, value, pollIntervalPtr);
    }
    return Jix_BadChannelOption(interp, optionName, kSerialOptions);
}

int JixSerialGetOption(const JixSerialModeProcs *procs,
                       ClientData instanceData, int pollInterval,
                       Jix_Interp *interp, const char *optionName,
                       Jix_DString *dsPtr) {
    bool all = optionName == nullptr || optionName[0] == '\0';
    bool known = false;
    if (all || OptionIs(optionName, "-mode")) {
        char mode[64];
        procs->getMode(instanceData, mode, sizeof(mode));
        Report(dsPtr, all, "-mode", mode);
        known = true;
    }
    if (all || OptionIs(optionName, "-pollinterval")) {
        char interval[JIX_INTEGER_SPACE];
        snprintf(interval, sizeof(interval), "%d", pollInterval);
        Report(dsPtr, all, "-pollinterval", interval);
        known = true;
    }
    return known ? JIX_OK
                 : Jix_BadChannelOption(interp, optionName, kSerialOptions);
}

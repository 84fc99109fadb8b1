/*
 * jixChanOptions.cpp --
 *
 *	The generic channel options (-blocking, -buffering, -buffersize,
 *	-encoding, -eofchar, -translation): reading and setting them, and the
 *	message for an unknown option. Names the generic layer does not know
 *	go to the driver's own option procedures.
 *
 *	Option names are accepted by prefix down to a minimum length, so
 *	"-bl" is -blocking while "-bu" is still ambiguous.
 */

#include "io/jixIO.h"
#include "io/jixIOInt.h"
#include "values/jixValues.h"

#include <string.h>

#include <string_view>

namespace {

// The values double as indexes into kOptions and give the order of a full listing, so the table
// must be kept in this same order. kNumOptions stays last because it is the count.
enum Option { kBlocking, kBuffering, kBufferSize, kEncoding, kEofChar,
              kTranslation, kNumOptions };

struct OptionName {
    const char *name;
    // Shortest accepted prefix, dash included. "-buffering" and "-buffersize" part only at their
    // eighth character, hence 8 for both, while "-translation" is already distinct at "-t".
    size_t minLength;
};

constexpr OptionName kOptions[kNumOptions] = {
    {"-blocking", 3}, {"-buffering", 8}, {"-buffersize", 8},
    {"-encoding", 3}, {"-eofchar", 3},   {"-translation", 2},
};

// Holds for a prefix of the full name that is at least minLength long. "-buffers" has eight
// characters and matches only -buffersize; "-buffer" has seven and matches nothing here, so it
// goes on to the driver. The upper bound on the size is tested before compare, which would
// otherwise read past the end of o.name.
bool Matches(Option option, std::string_view name) {
    const OptionName &o = kOptions[option];
    return name.size() >= o.minLength && name.size() <= strlen(o.name) &&
           name.compare(0, name.size(), o.name, name.size()) == 0;
}

/* Translation names by mode, and the words -translation accepts. */
constexpr const char *kTranslationNames[] = {"auto", "cr", "lf", "crlf"};

// This marker and kBinary live only between ParseTranslation and the two translation setters,
// which resolve them before a mode is stored. Left in outputTranslation, a negative value would
// end in the panic of TranslateOutput.
constexpr int kKeep = -1;   /* "": leave the mode as it is */
constexpr int kBinary = -2; /* lf without encoding or end-of-file char */

struct TranslationWord {
    const char *word;
    int mode;
};

/* "platform" is what the platform layer answers (asked as the library loads). */
const TranslationWord kTranslationWords[] = {
    {"auto", JIX_TRANSLATE_AUTO},
    {"binary", kBinary},
    {"lf", JIX_TRANSLATE_LF},
    {"cr", JIX_TRANSLATE_CR},
    {"crlf", JIX_TRANSLATE_CRLF},
    {"platform", JIX_PLATFORM_TRANSLATION},
    {"", kKeep},
};

// Words must match in full here, unlike option names. On failure *modePtr is left unset, so
// callers may read it only after a true result, and the value can be one of the negative markers
// instead of a real mode.
bool ParseTranslation(const char *word, int *modePtr) {
    for (const TranslationWord &w : kTranslationWords) {
        if (strcmp(word, w.word) == 0) {
            *modePtr = w.mode;
            return true;
        }
    }
    return false;
}

/*
 * The C library's atoi without its undefined overflow: the sign and
 * digits after leading white space, saturated at the int range.
 */
int ClampedAtoi(const char *s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) {
        s++;
    }
    bool negative = (*s == '-');
    if (*s == '-' || *s == '+') {
        s++;
    }
    long long value = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        // Once the value has reached 2147483648 further digits are skipped, since the result is
        // saturated anyway. The largest value that can arise is 2147483647 * 10 + 9, which a long
        // long holds easily, so a digit string of any length cannot overflow.
        if (value < 0x80000000LL) {
            value = value * 10 + (*s - '0');
        }
    }
    // The sign is applied before the range tests so that "-2147483648" comes out exactly as
    // INT_MIN, while the same digits without a sign are cut to INT_MAX. Text without digits yields
    // 0.
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

/* An end-of-file character as text: one character, or empty for none. */
void AppendEofChar(Jix_DString *dsPtr, int c) {
    char buf[JIX_UTF_MAX + 1];
    int length = 0;
    // Zero stands for no end-of-file character. It still produces an empty element, so a reader of
    // a two-element value can tell which direction it belongs to.
    if (c != 0) {
        length = Jix_UniCharToUtf(c & 0xFF, buf);
    }
    buf[length] = '\0';
    Jix_DStringAppendElement(dsPtr, buf);
}

// Flags as the user set them. While a background copy runs, the blocking and buffering bits in
// chanPtr->flags are not the user's; those are kept in the CopyState and are merged back in here
// for reporting. All other bits, the directions among them, come from the channel itself.
int CurrentFlags(const Channel *chanPtr) {
    const CopyState *csPtr = chanPtr->csPtr;
    if (csPtr == nullptr) {
        return chanPtr->flags;
    }
    // A channel that is both source and target of the copy is answered from readFlags.
    int saved = (csPtr->readPtr == chanPtr) ? csPtr->readFlags : csPtr->writeFlags;
    constexpr int kSavedBits =
        CHANNEL_NONBLOCKING | CHANNEL_LINEBUFFERED | CHANNEL_UNBUFFERED;
    return (chanPtr->flags & ~kSavedBits) | (saved & kSavedBits);
}

// Neither bit set means full buffering. SetBuffering clears both bits before it sets one, so the
// order of the tests does not matter for flags that it made.
const char *BufferingName(int flags) {
    if (flags & CHANNEL_LINEBUFFERED) {
        return "line";
    }
    if (flags & CHANNEL_UNBUFFERED) {
        return "none";
    }
    return "full";
}

/*
 * Appends a value that exists per direction: one element for each
 * direction the channel has, grouped when both exist and every option
 * is being listed.
 */
template <typename Fn>
void AppendPerDirection(Jix_DString *dsPtr, int flags, bool all, Fn append) {
    // Grouping keeps a full listing in name and value pairs: a two-way channel yields
    // "-translation {auto lf}". When the option is asked for by name, the two values are appended
    // as separate elements, "auto lf", since there is no name beside them.
    bool both = (flags & CHANNEL_MODE_MASK) == CHANNEL_MODE_MASK;
    if (all && both) {
        Jix_DStringStartSublist(dsPtr);
    }
    if (flags & JIX_READABLE) {
        append(true);
    }
    if (flags & JIX_WRITABLE) {
        append(false);
    }
    if (all && both) {
        Jix_DStringEndSublist(dsPtr);
    }
}

// Appends one option's value, preceded by its full name when everything is listed. The flags must
// come from CurrentFlags and not straight from the channel, or a running copy would show its own
// modes. Nothing is cleared in dsPtr, so earlier content stays in front.
void GetGenericOption(Channel *chanPtr, Option option, int flags,
                      Jix_DString *dsPtr, bool all) {
    char buf[JIX_INTEGER_SPACE];
    if (all) {
        Jix_DStringAppendElement(dsPtr, kOptions[option].name);
    }
    switch (option) {
    case kBlocking:
        Jix_DStringAppendElement(dsPtr,
                                 (flags & CHANNEL_NONBLOCKING) ? "0" : "1");
        break;
    case kBuffering:
        Jix_DStringAppendElement(dsPtr, BufferingName(flags));
        break;
    case kBufferSize:
        JixFormatInt(buf, chanPtr->bufSize);
        Jix_DStringAppendElement(dsPtr, buf);
        break;
    // A null encoding is how the channel represents binary; SetEncoding stores it for both
    // "binary" and the empty string.
    case kEncoding:
        Jix_DStringAppendElement(dsPtr,
                                 chanPtr->encoding == nullptr
                                     ? "binary"
                                     : Jix_GetEncodingName(chanPtr->encoding));
        break;
    case kEofChar:
        AppendPerDirection(dsPtr, flags, all, [&](bool input) {
            AppendEofChar(dsPtr, input ? chanPtr->inEofChar
                                       : chanPtr->outEofChar);
        });
        break;
    case kTranslation:
        AppendPerDirection(dsPtr, flags, all, [&](bool input) {
            int mode = input ? chanPtr->inputTranslation
                             : chanPtr->outputTranslation;
            // The mask keeps the index inside the four names. The table relies on the translation
            // constants being numbered in its order.
            Jix_DStringAppendElement(dsPtr, kTranslationNames[mode & 3]);
        });
        break;
    case kNumOptions:
        break;
    }
}

/* Input buffers and the output stage are remade at the new sizes. */
void ResetBuffersAfterChange(Channel *chanPtr) {
    if (chanPtr->saveInBufPtr != nullptr) {
        Jix_Free(reinterpret_cast<char *>(chanPtr->saveInBufPtr));
        chanPtr->saveInBufPtr = nullptr;
    }
    ChannelBuffer *headPtr = chanPtr->inQueueHead;
    if (headPtr != nullptr && headPtr->nextPtr == nullptr &&
        CHANBUF_BYTES(headPtr) == 0) {
        Jix_Free(reinterpret_cast<char *>(headPtr));
        chanPtr->inQueueHead = chanPtr->inQueueTail = nullptr;
    }
    JixFreeOutputStage(chanPtr);
    JixAllocOutputStage(chanPtr);
}

int SetBuffering(Jix_Interp *interp, Channel *chanPtr, const char *value) {
    static const char *const words[] = {"full", "line", "none"};
    size_t length = strlen(value);
    int index = -1;
    for (int i = 0; i < 3; i++) {
        // Any non-empty prefix is enough, so "l" means line. The length test excludes the empty
        // string, which strncmp would accept as a match for "full".
        if (length > 0 && length <= 4 && strncmp(value, words[i], length) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "bad value for -buffering: must be one "
                                     "of full, line, or none",
                             nullptr);
        }
        return JIX_ERROR;
    }
    // Both bits are cleared first, which by itself selects full buffering, and the other modes
    // then add one. A rejected value returns before this point and changes nothing.
    chanPtr->flags &= ~(CHANNEL_LINEBUFFERED | CHANNEL_UNBUFFERED);
    if (index == 1) {
        chanPtr->flags |= CHANNEL_LINEBUFFERED;
    } else if (index == 2) {
        chanPtr->flags |= CHANNEL_UNBUFFERED;
    }
    return JIX_OK;
}

// Looks up the new encoding before letting go of the old one, so an unknown name fails with the
// channel still usable as it was.
int SetEncoding(Jix_Interp *interp, Channel *chanPtr, const char *value) {
    Jix_Encoding encoding = nullptr;
    if (value[0] != '\0' && strcmp(value, "binary") != 0) {
        encoding = Jix_GetEncoding(interp, value);
        if (encoding == nullptr) {
            return JIX_ERROR;
        }
    }
    Jix_FreeEncoding(chanPtr->encoding);
    chanPtr->encoding = encoding;
    // Conversion state belongs to the encoding that produced it. Both directions start again, with
    // JIX_ENCODING_START telling the converter that no text has gone before.
    chanPtr->inputEncodingState = chanPtr->outputEncodingState = 0;
    chanPtr->inputEncodingFlags = chanPtr->outputEncodingFlags =
        JIX_ENCODING_START;
    // Input that was too short to form a character in the old encoding may be enough in the new
    // one, so the channel no longer counts as waiting for more, and its event interest is worked
    // out again.
    chanPtr->flags &= ~CHANNEL_NEED_MORE_DATA;
    JixUpdateInterest(chanPtr);
    ResetBuffersAfterChange(chanPtr);
    return JIX_OK;
}

/*
 * A changed input side starts afresh. An end of file that came from the
 * end-of-file character is forgotten, so the data behind it can be read;
 * one the driver reported stays.
 */
void InputSettingsChanged(Channel *chanPtr) {
    if (chanPtr->flags & CHANNEL_STICKY_EOF) {
        chanPtr->flags &= ~(CHANNEL_STICKY_EOF | CHANNEL_EOF);
        // The end flag went with the end of file just dropped; leaving it would make the converter
        // treat the following data as the last piece.
        chanPtr->inputEncodingFlags &= ~JIX_ENCODING_END;
    }
    // A carriage return remembered under the old translation must not affect the first line end
    // read under the new one.
    chanPtr->flags &= ~(CHANNEL_INPUT_SAW_CR | CHANNEL_INPUT_NEED_NL |
                        CHANNEL_NEED_MORE_DATA);
    JixUpdateInterest(chanPtr);
}

int SetEofChar(Jix_Interp *interp, Channel *chanPtr, const char *value) {
    int argc;
    char **argv;
    if (Jix_SplitList(interp, value, &argc, &argv) != JIX_OK) {
        return JIX_ERROR;
    }
    int oldIn = chanPtr->inEofChar;
    int result = JIX_OK;
    if (argc == 0) {
        chanPtr->inEofChar = chanPtr->outEofChar = 0;
    } else if (argc == 1) {
        int c = static_cast<unsigned char>(argv[0][0]);
        if (chanPtr->flags & JIX_READABLE) {
            chanPtr->inEofChar = c;
        }
        if (chanPtr->flags & JIX_WRITABLE) {
            chanPtr->outEofChar = c;
        }
    } else if (argc == 2) {
        chanPtr->inEofChar = static_cast<unsigned char>(argv[0][0]);
        chanPtr->outEofChar = static_cast<unsigned char>(argv[1][0]);
    } else {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "bad value for -eofchar: should be a "
                                     "list of one or two elements",
                             nullptr);
        }
        result = JIX_ERROR;
    }
    Jix_Free(reinterpret_cast<char *>(argv));
    if (result == JIX_OK && chanPtr->inEofChar != oldIn) {
        InputSettingsChanged(chanPtr);
    }
    return result;
}

// The channel has one encoding for both directions, so choosing binary for either side drops it
// for the other as well. The stage goes with it, as only text with an encoding is written through
// it.
void DropEncoding(Channel *chanPtr) {
    Jix_FreeEncoding(chanPtr->encoding);
    chanPtr->encoding = nullptr;
    JixFreeOutputStage(chanPtr);
}

void SetInputTranslation(Channel *chanPtr, int mode) {
    if (mode == kKeep) {
        return;
    }
    if (mode == kBinary) {
        mode = JIX_TRANSLATE_LF;
        chanPtr->inEofChar = 0;
        DropEncoding(chanPtr);
    }
    if (mode != chanPtr->inputTranslation) {
        chanPtr->inputTranslation = mode;
        InputSettingsChanged(chanPtr);
    }
}

void SetOutputTranslation(Channel *chanPtr, int mode) {
    if (mode == kKeep) {
        return;
    }
    // Auto has no meaning when writing, and TranslateOutput panics on it, so it is replaced by the
    // platform's own line end before being stored.
    if (mode == JIX_TRANSLATE_AUTO) {
        mode = JIX_PLATFORM_TRANSLATION;
    } else if (mode == kBinary) {
        mode = JIX_TRANSLATE_LF;
        chanPtr->outEofChar = 0;
        DropEncoding(chanPtr);
    }
    chanPtr->outputTranslation = mode;
}

int SetTranslation(Jix_Interp *interp, Channel *chanPtr, const char *value) {
    int argc;
    char **argv;
    if (Jix_SplitList(interp, value, &argc, &argv) != JIX_OK) {
        return JIX_ERROR;
    }
    if (argc != 1 && argc != 2) {
        Jix_Free(reinterpret_cast<char *>(argv));
        if (interp != nullptr) {
            Jix_AppendResult(interp, "bad value for -translation: must be a "
                                     "one or two element list",
                             nullptr);
        }
        return JIX_ERROR;
    }
    int inMode, outMode;
    bool ok = ParseTranslation(argv[0], &inMode) &&
              ParseTranslation(argv[argc - 1], &outMode);
    Jix_Free(reinterpret_cast<char *>(argv));
    if (!ok) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "bad value for -translation: must be one "
                                     "of auto, binary, cr, lf, crlf, or "
                                     "platform",
                             nullptr);
        }
        return JIX_ERROR;
    }
    if (chanPtr->flags & JIX_READABLE) {
        SetInputTranslation(chanPtr, inMode);
    }
    if (chanPtr->flags & JIX_WRITABLE) {
        SetOutputTranslation(chanPtr, outMode);
    }
    return JIX_OK;
}

// Returns the first option that matches, or -1, which the callers take as the sign to ask the
// driver. The minimum lengths make at most one entry match.
int FindGenericOption(std::string_view name) {
    for (int option = 0; option < kNumOptions; option++) {
        if (Matches(static_cast<Option>(option), name)) {
            return option;
        }
    }
    return -1;
}

} // namespace

extern "C" {

int Jix_GetChannelOption(Jix_Interp *interp, Jix_Channel chan,
                         const char *optionName, Jix_DString *dsPtr) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckForDeadChannel(interp, chanPtr)) {
        return JIX_ERROR;
    }
    int flags = CurrentFlags(chanPtr);
    // A null or empty name asks for everything.
    bool all = (optionName == nullptr || optionName[0] == '\0');
    if (all) {
        for (int option = 0; option < kNumOptions; option++) {
            GetGenericOption(chanPtr, static_cast<Option>(option), flags,
                             dsPtr, true);
        }
    } else {
        int option = FindGenericOption(optionName);
        if (option >= 0) {
            GetGenericOption(chanPtr, static_cast<Option>(option), flags,
                             dsPtr, false);
            return JIX_OK;
        }
    }
    // Reached for a full listing or an unknown name. In a listing the driver receives the same
    // null or empty name and adds its options behind the generic ones. A driver without this
    // procedure has nothing to add, which is an error only when one option was asked for.
    Jix_DriverGetOptionProc *getOptionProc = chanPtr->typePtr->getOptionProc;
    if (getOptionProc != nullptr) {
        return getOptionProc(chanPtr->instanceData, interp, optionName, dsPtr);
    }
    if (all) {
        return JIX_OK;
    }
    return Jix_BadChannelOption(interp, optionName, nullptr);
}

int Jix_SetChannelOption(Jix_Interp *interp, Jix_Channel chan,
                         const char *optionName, const char *newValue) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckForDeadChannel(nullptr, chanPtr)) {
        return JIX_ERROR;
    }
    // During a copy the user's blocking and buffering bits sit in the CopyState, as CurrentFlags
    // shows, so a change made to the channel now would land in the wrong set.
    if (chanPtr->csPtr != nullptr) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "unable to set channel options: "
                                     "background copy in progress",
                             nullptr);
        }
        return JIX_ERROR;
    }
    int boolValue;
    switch (FindGenericOption(optionName)) {
    case kBlocking:
        if (Jix_GetBoolean(interp, newValue, &boolValue) != JIX_OK) {
            return JIX_ERROR;
        }
        return JixSetBlockMode(interp, chanPtr,
                               boolValue ? JIX_MODE_BLOCKING
                                         : JIX_MODE_NONBLOCKING);
    case kBuffering:
        return SetBuffering(interp, chanPtr, newValue);
    case kBufferSize: {
        int size = ClampedAtoi(newValue);
        // A size out of range is not an error and is not moved to the nearest limit; it selects
        // the default size.
        if (size < CHANNELBUFFER_MIN_SIZE || size > CHANNELBUFFER_MAX_SIZE) {
            size = CHANNELBUFFER_DEFAULT_SIZE;
        }
        chanPtr->bufSize = size;
        ResetBuffersAfterChange(chanPtr);
        return JIX_OK;
    }
    case kEncoding:
        return SetEncoding(interp, chanPtr, newValue);
    case kEofChar:
        return SetEofChar(interp, chanPtr, newValue);
    case kTranslation:
        return SetTranslation(interp, chanPtr, newValue);
    default:
        break;
    }
    // Only names unknown to the generic layer get here, so a driver cannot redefine a generic
    // option.
    Jix_DriverSetOptionProc *setOptionProc = chanPtr->typePtr->setOptionProc;
    if (setOptionProc != nullptr) {
        return setOptionProc(chanPtr->instanceData, interp, optionName,
                             newValue);
    }
    return Jix_BadChannelOption(interp, optionName, nullptr);
}

int Jix_BadChannelOption(Jix_Interp *interp, const char *optionName,
                         const char *optionList) {
    if (interp != nullptr) {
        Jix_DString ds;
        Jix_DStringInit(&ds);
        Jix_DStringAppend(&ds,
                          "blocking buffering buffersize encoding eofchar "
                          "translation",
                          -1);
        if (optionList != nullptr) {
            Jix_DStringAppend(&ds, " ", 1);
            Jix_DStringAppend(&ds, optionList, -1);
        }
        int argc;
        char **argv;
        if (Jix_SplitList(nullptr, Jix_DStringValue(&ds), &argc, &argv) !=
            JIX_OK) {
            Jix_DStringFree(&ds);
            Jix_Panic("malformed option list in channel driver");
            return JIX_ERROR;
        }
        Jix_DStringFree(&ds);
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "bad option \"", optionName,
                         "\": should be one of ", nullptr);
        for (int i = 0; i < argc - 1; i++) {
            Jix_AppendResult(interp, "-", argv[i], ", ", nullptr);
        }
        Jix_AppendResult(interp, "or -", argv[argc - 1], nullptr);
        Jix_Free(reinterpret_cast<char *>(argv));
    }
    Jix_SetErrno(JIX_EINVAL);
    return JIX_ERROR;
}

} // extern "C"

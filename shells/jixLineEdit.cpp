/*
 * jixLineEdit.cpp --
 *
 *	Line editing for jixcon on a terminal, through the BSD editline
 *	library. The shell installs ReadLine as the main loop's line reader;
 *	the loop calls it, with the prompt text, for each line of standard
 *	input while standard input is a terminal. It edits the line in
 *	editline (emacs keys), with the complete commands typed so far as the
 *	history (arrows, ^R for an incremental search back) and completion of
 *	command, namespace and variable names on Tab, which it asks of the
 *	interpreter.
 *
 *	Only the terminal itself goes through the editor: standard input that
 *	a script has replaced, a terminal whose output is sent elsewhere,
 *	input the channel already holds, and a shell whose jix_lineEdit
 *	variable is false are read from the channel, as the loop would. Like the channel, the editor waits for the line with
 *	a blocking read: events wait until a command services them.
 *
 *	The editor's text is in the terminal's encoding, the channel's
 *	-encoding; the interpreter's is UTF-8. The shell runs in the C locale,
 *	so the editor alone is given the user's character type locale, on this
 *	thread and only while it edits.
 */

#include "jixLineEdit.h"

#include <errno.h>
#include <histedit.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

constexpr int kHistorySize = 1000;

/* Runs the enclosed code in a locale of this thread's own. */
class LocaleScope {
  public:
    explicit LocaleScope(locale_t locale) : saved_(uselocale(locale)) {}
    ~LocaleScope() { uselocale(saved_); }
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;

  private:
    locale_t saved_;
};

/* A Jix_DString that frees itself. */
class DString {
  public:
    DString() { Jix_DStringInit(&ds_); }
    ~DString() { Jix_DStringFree(&ds_); }
    DString(const DString &) = delete;
    DString &operator=(const DString &) = delete;
    Jix_DString *get() { return &ds_; }
    std::string_view view() const {
        return {ds_.string, static_cast<size_t>(ds_.length)};
    }

  private:
    Jix_DString ds_;
};

/* A held reference to a value. */
class ObjRef {
  public:
    explicit ObjRef(Jix_Obj *objPtr) : objPtr_(objPtr) {
        Jix_IncrRefCount(objPtr_);
    }
    /* Takes over a reference the caller already holds. */
    struct Adopt {};
    ObjRef(Jix_Obj *objPtr, Adopt) : objPtr_(objPtr) {}
    ~ObjRef() { Jix_DecrRefCount(objPtr_); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    Jix_Obj *get() const { return objPtr_; }

  private:
    Jix_Obj *objPtr_;
};

/* The encoding a channel reads and writes, the system's if it has none. */
class ChannelEncoding {
  public:
    explicit ChannelEncoding(Jix_Channel chan) {
        DString name;
        if (Jix_GetChannelOption(nullptr, chan, "-encoding", name.get()) ==
            JIX_OK) {
            encoding_ = Jix_GetEncoding(nullptr, name.get()->string);
        }
    }
    ~ChannelEncoding() { Jix_FreeEncoding(encoding_); }
    ChannelEncoding(const ChannelEncoding &) = delete;
    ChannelEncoding &operator=(const ChannelEncoding &) = delete;

    void ToUtf(std::string_view text, DString *out) const {
        Jix_ExternalToUtfDString(encoding_, text.data(),
                                 static_cast<int>(text.size()), out->get());
    }
    void FromUtf(std::string_view text, DString *out) const {
        Jix_UtfToExternalDString(encoding_, text.data(),
                                 static_cast<int>(text.size()), out->get());
    }

  private:
    Jix_Encoding encoding_ = nullptr;
};

std::string_view ObjView(Jix_Obj *objPtr) {
    int length;
    const char *text = Jix_GetStringFromObj(objPtr, &length);
    return {text, static_cast<size_t>(length)};
}

int CharCount(Jix_Obj *objPtr) {
    std::string_view text = ObjView(objPtr);
    return Jix_NumUtfChars(text.data(), static_cast<int>(text.size()));
}

Jix_Obj *NewStringObj(std::string_view text) {
    return Jix_NewStringObj(text.data(), static_cast<int>(text.size()));
}

/*
 * Where the word being completed starts and what it names: a variable
 * after `$` (or `${`), a command at the start of a command, and either
 * one in the other words of a command.
 */
enum class WordKind { Command, Variable, Argument };

struct Word {
    size_t start;
    WordKind kind;
};

Word FindWord(std::string_view before) {
    constexpr std::string_view kSeparators = " \t\n;[]{}\"$\\";
    size_t sep = before.find_last_of(kSeparators);
    if (sep == std::string_view::npos) {
        return {0, WordKind::Command};
    }
    size_t start = sep + 1;
    if (before[sep] == '$' ||
        (before[sep] == '{' && sep > 0 && before[sep - 1] == '$')) {
        return {start, WordKind::Variable};
    }
    size_t prev = before.find_last_not_of(" \t", sep);
    if (prev == std::string_view::npos ||
        std::string_view(";[{\n").find(before[prev]) != std::string_view::npos) {
        return {start, WordKind::Command};
    }
    return {start, WordKind::Argument};
}

/* A glob pattern matching every name that begins with prefix. */
Jix_Obj *PrefixPattern(std::string_view prefix) {
    Jix_Obj *patternPtr = Jix_NewObj();
    for (char c : prefix) {
        if (std::string_view("*?[]\\").find(c) != std::string_view::npos) {
            Jix_AppendToObj(patternPtr, "\\", 1);
        }
        Jix_AppendToObj(patternPtr, &c, 1);
    }
    Jix_AppendToObj(patternPtr, "*", 1);
    return patternPtr;
}

/*
 * Asking the interpreter for names, at the global level. The user's
 * result, errorInfo and errorCode are left as they were, even when a
 * query fails (a script may have replaced `info`).
 */
class NameQuery {
  public:
    NameQuery(Jix_Interp *interp, std::string_view prefix)
        : interp_(interp), prefix_(prefix), names_(Jix_NewObj()) {
        Jix_SaveResult(interp_, &savedResult_);
        SaveVar("errorInfo", &errorInfo_);
        SaveVar("errorCode", &errorCode_);
    }
    ~NameQuery() {
        if (failed_) {
            RestoreVar("errorInfo", errorInfo_);
            RestoreVar("errorCode", errorCode_);
        }
        ReleaseVar(errorInfo_);
        ReleaseVar(errorCode_);
        Jix_RestoreResult(interp_, &savedResult_);
    }
    NameQuery(const NameQuery &) = delete;
    NameQuery &operator=(const NameQuery &) = delete;

    /*
     * Adds the names that `words... pattern` returns, each between
     * leading and suffix, that begin with the prefix. Names come back
     * qualified from the global namespace when the prefix is relative.
     */
    void Add(std::initializer_list<std::string_view> words,
             Jix_Obj *patternPtr, std::string_view leading,
             std::string_view suffix) {
        Jix_Obj *objv[4];
        if (words.size() >= sizeof(objv) / sizeof(objv[0])) {
            return;
        }
        int objc = 0;
        for (std::string_view word : words) {
            objv[objc++] = NewStringObj(word);
        }
        objv[objc++] = patternPtr;
        for (int i = 0; i < objc; i++) {
            Jix_IncrRefCount(objv[i]);
        }
        if (Jix_EvalObjv(interp_, objc, objv, JIX_EVAL_GLOBAL) == JIX_OK) {
            AddFromResult(leading, suffix);
        } else {
            failed_ = true;
        }
        for (int i = 0; i < objc; i++) {
            Jix_DecrRefCount(objv[i]);
        }
    }

    /* The names found, sorted, each once (a new value). */
    Jix_Obj *Sorted() {
        Jix_Obj *objv[] = {Jix_NewStringObj("lsort", -1),
                           Jix_NewStringObj("-unique", -1), names_.get()};
        for (Jix_Obj *objPtr : objv) {
            Jix_IncrRefCount(objPtr);
        }
        Jix_Obj *sortedPtr = names_.get();
        if (Jix_EvalObjv(interp_, 3, objv, JIX_EVAL_GLOBAL) == JIX_OK) {
            sortedPtr = Jix_GetObjResult(interp_);
        } else {
            failed_ = true;
        }
        Jix_IncrRefCount(sortedPtr);
        for (Jix_Obj *objPtr : objv) {
            Jix_DecrRefCount(objPtr);
        }
        return sortedPtr;
    }

  private:
    void AddFromResult(std::string_view leading, std::string_view suffix) {
        int count;
        Jix_Obj **elements;
        if (Jix_ListObjGetElements(nullptr, Jix_GetObjResult(interp_), &count,
                                   &elements) != JIX_OK) {
            return;
        }
        bool relative = leading.empty() && prefix_.substr(0, 2) != "::";
        for (int i = 0; i < count; i++) {
            std::string_view name = ObjView(elements[i]);
            if (relative && name.substr(0, 2) == "::") {
                name.remove_prefix(2);
            }
            if (!BeginsWithPrefix(leading, name)) {
                continue;
            }
            Jix_Obj *namePtr = NewStringObj(leading);
            Jix_AppendToObj(namePtr, name.data(), static_cast<int>(name.size()));
            Jix_AppendToObj(namePtr, suffix.data(),
                            static_cast<int>(suffix.size()));
            Jix_ListObjAppendElement(nullptr, names_.get(), namePtr);
        }
    }

    /* Whether leading followed by name begins with the prefix. */
    bool BeginsWithPrefix(std::string_view leading,
                          std::string_view name) const {
        if (prefix_.size() <= leading.size()) {
            return leading.substr(0, prefix_.size()) == prefix_;
        }
        return prefix_.substr(0, leading.size()) == leading &&
               name.substr(0, prefix_.size() - leading.size()) ==
                   prefix_.substr(leading.size());
    }

    void SaveVar(const char *name, Jix_Obj **slot) {
        *slot = Jix_GetVar2Ex(interp_, name, nullptr, JIX_GLOBAL_ONLY);
        if (*slot != nullptr) {
            Jix_IncrRefCount(*slot);
        }
    }
    void RestoreVar(const char *name, Jix_Obj *valuePtr) {
        if (valuePtr != nullptr) {
            Jix_SetVar2Ex(interp_, name, nullptr, valuePtr, JIX_GLOBAL_ONLY);
        }
    }
    static void ReleaseVar(Jix_Obj *valuePtr) {
        if (valuePtr != nullptr) {
            Jix_DecrRefCount(valuePtr);
        }
    }

    Jix_Interp *interp_;
    std::string_view prefix_;
    ObjRef names_;
    Jix_SavedResult savedResult_;
    Jix_Obj *errorInfo_ = nullptr;
    Jix_Obj *errorCode_ = nullptr;
    bool failed_ = false;
};

/*
 * The namespaces whose names begin with prefix, with "::" after each:
 * the way to the commands and variables inside them.
 */
void AddNamespaces(NameQuery *query, std::string_view prefix) {
    size_t last = prefix.rfind("::");
    std::string_view parent =
        last == std::string_view::npos ? "" : prefix.substr(0, last);
    std::string_view tail =
        last == std::string_view::npos ? prefix : prefix.substr(last + 2);
    if (parent.substr(0, 2) == "::") {
        parent.remove_prefix(2);
    }
    /* Both qualified from the global namespace, so that no rule of
     * relative names applies. */
    ObjRef parentPtr(Jix_NewStringObj("::", 2));
    Jix_AppendToObj(parentPtr.get(), parent.data(),
                    static_cast<int>(parent.size()));
    ObjRef patternPtr(Jix_DuplicateObj(parentPtr.get()));
    if (!parent.empty()) {
        Jix_AppendToObj(patternPtr.get(), "::", 2);
    }
    ObjRef tailPattern(PrefixPattern(tail));
    Jix_AppendObjToObj(patternPtr.get(), tailPattern.get());
    query->Add({"namespace", "children", ObjView(parentPtr.get())},
               patternPtr.get(), "", "::");
}

/* Every name the word may be completed to, sorted (a held value). An
 * array's variable word completes to its elements after the
 * parenthesis. */
Jix_Obj *Candidates(Jix_Interp *interp, std::string_view prefix,
                    WordKind kind) {
    NameQuery query(interp, prefix);
    size_t paren = prefix.find('(');
    if (kind == WordKind::Variable && paren != std::string_view::npos) {
        ObjRef patternPtr(PrefixPattern(prefix.substr(paren + 1)));
        query.Add({"array", "names", prefix.substr(0, paren)}, patternPtr.get(),
                  prefix.substr(0, paren + 1), ")");
        return query.Sorted();
    }
    ObjRef patternPtr(PrefixPattern(prefix));
    if (kind != WordKind::Variable) {
        query.Add({"info", "commands"}, patternPtr.get(), "", "");
    }
    if (kind != WordKind::Command) {
        query.Add({"info", "vars"}, patternPtr.get(), "", "");
    }
    AddNamespaces(&query, prefix);
    return query.Sorted();
}

/* How many bytes all the names share, cut back to a whole character. */
size_t CommonPrefixLength(Jix_Obj *const *names, int count) {
    std::string_view first = ObjView(names[0]);
    size_t length = first.size();
    for (int i = 1; i < count; i++) {
        std::string_view name = ObjView(names[i]);
        size_t n = 0;
        while (n < length && n < name.size() && name[n] == first[n]) {
            n++;
        }
        length = n;
    }
    while (length > 0 && length < first.size() &&
           (static_cast<unsigned char>(first[length]) & 0xC0) == 0x80) {
        length--;
    }
    return length;
}

struct LineEditor {
    Jix_Interp *interp = nullptr;
    EditLine *el = nullptr;
    History *history = nullptr;
    locale_t userLocale = nullptr;
    /* The lines of the command being typed, for the history (UTF-8). */
    Jix_DString pending;
    /* The last line of the prompt, in the terminal's encoding. */
    Jix_DString prompt;
    /* The encoding of the channel being edited, while a line is read. */
    const ChannelEncoding *encoding = nullptr;
};

LineEditor editor;

LineEditor *EditorOf(EditLine *el) {
    void *data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<LineEditor *>(data);
}

char *PromptText(EditLine *el) { return EditorOf(el)->prompt.string; }

/* Writes the names in columns below the line; the editor redraws it. */
void ListNames(EditLine *el, Jix_Obj *const *names, int count,
               const ChannelEncoding &encoding) {
    FILE *out = nullptr;
    if (el_get(el, EL_GETFP, 1, &out) != 0 || out == nullptr) {
        return;
    }
    int width = 0;
    for (int i = 0; i < count; i++) {
        width = std::max(width, CharCount(names[i]));
    }
    int columns = 80;
    el_get(el, EL_GETTC, "co", &columns, nullptr);
    int perLine = std::max(1, columns / (width + 2));
    fputc('\n', out);
    for (int i = 0; i < count; i++) {
        DString text;
        encoding.FromUtf(ObjView(names[i]), &text);
        fputs(text.get()->string, out);
        if ((i + 1) % perLine == 0 || i + 1 == count) {
            fputc('\n', out);
        } else {
            int pad = width + 2 - CharCount(names[i]);
            fprintf(out, "%*s", pad, "");
        }
    }
    fflush(out);
}

/*
 * Tab: completes the word before the cursor as far as the names that
 * fit agree; a unique command name gets a space after it. When nothing
 * can be added, the names are listed.
 */
unsigned char Complete(EditLine *el, int ch) {
    LineEditor *ed = EditorOf(el);
    const LineInfo *line = el_line(el);
    std::string_view before(line->buffer,
                            static_cast<size_t>(line->cursor - line->buffer));
    Word word = FindWord(before);
    DString prefix;
    ed->encoding->ToUtf(before.substr(word.start), &prefix);
    Jix_Obj *namesPtr;
    {
        /* The interpreter runs in the shell's own locale. */
        LocaleScope shellLocale(LC_GLOBAL_LOCALE);
        namesPtr = Candidates(ed->interp, prefix.view(), word.kind);
    }
    ObjRef names(namesPtr, ObjRef::Adopt{});
    int count = 0;
    Jix_Obj **elements = nullptr;
    Jix_ListObjGetElements(nullptr, names.get(), &count, &elements);
    if (count == 0) {
        return CC_ERROR;
    }
    /* Every name begins with the prefix; what they share beyond it is
     * inserted. */
    size_t common = CommonPrefixLength(elements, count);
    size_t typed = prefix.view().size();
    std::string_view first = ObjView(elements[0]);
    ObjRef insertPtr(NewStringObj(
        common > typed ? first.substr(typed, common - typed) : ""));
    if (count == 1 && word.kind != WordKind::Variable &&
        first.substr(first.size() >= 2 ? first.size() - 2 : 0) != "::") {
        Jix_AppendToObj(insertPtr.get(), " ", 1);
    }
    if (ObjView(insertPtr.get()).empty()) {
        ListNames(el, elements, count, *ed->encoding);
        return CC_REDISPLAY;
    }
    DString insert;
    ed->encoding->FromUtf(ObjView(insertPtr.get()), &insert);
    return el_insertstr(el, insert.get()->string) == 0 ? CC_REFRESH : CC_ERROR;
}

void EndEditor(ClientData clientData) {
    LineEditor *ed = static_cast<LineEditor *>(clientData);
    if (ed->el != nullptr) {
        el_end(ed->el);
        ed->el = nullptr;
    }
    if (ed->history != nullptr) {
        history_end(ed->history);
        ed->history = nullptr;
    }
    if (ed->userLocale != nullptr) {
        freelocale(ed->userLocale);
        ed->userLocale = nullptr;
    }
    Jix_DStringFree(&ed->pending);
    Jix_DStringFree(&ed->prompt);
}

/* Brings the editor up on first use; false when it cannot be. */
bool StartEditor(LineEditor *ed) {
    if (ed->el != nullptr) {
        return true;
    }
    if (ed->userLocale == nullptr) {
        ed->userLocale = newlocale(LC_CTYPE_MASK, "", nullptr);
    }
    LocaleScope scope(ed->userLocale != nullptr ? ed->userLocale
                                                : LC_GLOBAL_LOCALE);
    ed->el = el_init("jixcon", stdin, stdout, stderr);
    if (ed->el == nullptr) {
        return false;
    }
    ed->history = history_init();
    HistEvent event;
    if (ed->history != nullptr) {
        history(ed->history, &event, H_SETSIZE, kHistorySize);
        history(ed->history, &event, H_SETUNIQUE, 1);
        el_set(ed->el, EL_HIST, history, ed->history);
    }
    el_set(ed->el, EL_CLIENTDATA, ed);
    el_set(ed->el, EL_EDITOR, "emacs");
    /* A signal while editing puts the terminal back first. */
    el_set(ed->el, EL_SIGNAL, 1);
    el_set(ed->el, EL_PROMPT, PromptText);
    /* The wide form: the narrow one copies the names and never frees
     * them. */
    el_wset(ed->el, EL_ADDFN, L"jix-complete",
            L"Complete a command or variable name", Complete);
    el_set(ed->el, EL_BIND, "^I", "jix-complete", nullptr);
    el_set(ed->el, EL_BIND, "^R", "em-inc-search-prev", nullptr);
    /* The user's own bindings (~/.editrc) come last. */
    el_source(ed->el, nullptr);
    return true;
}

/* Whether this line goes through the editor. */
bool UseEditor(LineEditor *ed, Jix_Channel chan) {
    Jix_Obj *switchPtr =
        Jix_GetVar2Ex(ed->interp, "jix_lineEdit", nullptr, JIX_GLOBAL_ONLY);
    int on = 1;
    if (switchPtr != nullptr &&
        Jix_GetBooleanFromObj(nullptr, switchPtr, &on) == JIX_OK && !on) {
        return false;
    }
    /* Input the channel already holds comes first, and from there. */
    if (Jix_InputBuffered(chan) > 0) {
        return false;
    }
    /* The editor echoes and redraws on standard output: both ends must
     * be the terminal. */
    ClientData handle;
    if (Jix_GetChannelHandle(chan, JIX_READABLE, &handle) != JIX_OK ||
        reinterpret_cast<intptr_t>(handle) != STDIN_FILENO ||
        !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        return false;
    }
    return StartEditor(ed);
}

/*
 * The editor shows one line of prompt; the lines before its last line
 * end are written out first.
 */
void SetPrompt(LineEditor *ed, std::string_view prompt,
               const ChannelEncoding &encoding) {
    size_t lastEnd = prompt.rfind('\n');
    if (lastEnd != std::string_view::npos) {
        Jix_Channel out = Jix_GetStdChannel(JIX_STDOUT);
        if (out != nullptr) {
            Jix_WriteChars(out, prompt.data(), static_cast<int>(lastEnd + 1));
            Jix_Flush(out);
        }
        prompt.remove_prefix(lastEnd + 1);
    }
    DString text;
    encoding.FromUtf(prompt, &text);
    Jix_DStringFree(&ed->prompt);
    Jix_DStringAppend(&ed->prompt, text.get()->string, text.get()->length);
}

/* One line through the editor, appended to linePtr; -1 at the end. */
int EditOneLine(LineEditor *ed, Jix_Channel chan, const char *prompt,
                Jix_Obj *linePtr) {
    ChannelEncoding encoding(chan);
    SetPrompt(ed, prompt, encoding);
    ed->encoding = &encoding;
    const char *line;
    int count = 0;
    {
        LocaleScope scope(ed->userLocale != nullptr ? ed->userLocale
                                                    : LC_GLOBAL_LOCALE);
        do {
            errno = 0;
            line = el_gets(ed->el, &count);
        } while (line == nullptr && count < 0 && errno == EINTR);
    }
    ed->encoding = nullptr;
    /* ^D on an empty line, or the terminal gone. */
    if (line == nullptr || count <= 0) {
        return -1;
    }
    std::string_view text(line, static_cast<size_t>(count));
    if (text.back() == '\n') {
        text.remove_suffix(1);
    }
    DString utf;
    encoding.ToUtf(text, &utf);
    Jix_AppendToObj(linePtr, utf.get()->string, utf.get()->length);
    return Jix_NumUtfChars(utf.get()->string, utf.get()->length);
}

/* The loop's own way: the prompt on standard output, a line from chan. */
int ReadFromChannel(Jix_Channel chan, const char *prompt, Jix_Obj *linePtr) {
    Jix_Channel out = Jix_GetStdChannel(JIX_STDOUT);
    if (out != nullptr) {
        Jix_WriteChars(out, prompt, -1);
        Jix_Flush(out);
    }
    return Jix_GetsObj(chan, linePtr);
}

/* A command that was complete joins the history, unless it is blank. */
void CommitHistory(LineEditor *ed, Jix_Channel chan) {
    std::string_view command(ed->pending.string,
                             static_cast<size_t>(ed->pending.length));
    if (ed->history != nullptr &&
        command.find_first_not_of(" \t\n") != std::string_view::npos) {
        ChannelEncoding encoding(chan);
        DString text;
        encoding.FromUtf(command, &text);
        HistEvent event;
        history(ed->history, &event, H_ENTER, text.get()->string);
    }
    Jix_DStringFree(&ed->pending);
}

int ReadLine(ClientData clientData, Jix_Channel chan, const char *prompt,
             int continued, Jix_Obj *linePtr) {
    LineEditor *ed = static_cast<LineEditor *>(clientData);
    /* A new command: the one before it was complete. */
    if (!continued) {
        CommitHistory(ed, chan);
    }
    size_t before = ObjView(linePtr).size();
    int count = UseEditor(ed, chan) ? EditOneLine(ed, chan, prompt, linePtr)
                                    : ReadFromChannel(chan, prompt, linePtr);
    if (count >= 0) {
        std::string_view line = ObjView(linePtr).substr(before);
        if (ed->pending.length > 0) {
            Jix_DStringAppend(&ed->pending, "\n", 1);
        }
        Jix_DStringAppend(&ed->pending, line.data(),
                          static_cast<int>(line.size()));
    }
    return count;
}

} // namespace

void JixInstallLineEditor(Jix_Interp *interp) {
    if (editor.interp == nullptr) {
        Jix_DStringInit(&editor.pending);
        Jix_DStringInit(&editor.prompt);
        Jix_CreateExitHandler(EndEditor, &editor);
    }
    editor.interp = interp;
    Jix_SetMainLineProc(ReadLine, &editor);
}

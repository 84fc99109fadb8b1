# Runs the console shell with a script file and with commands on standard
# input, and checks what it prints and its exit status.
#
#   cmake -DJIXCON=<program> -DWORK=<scratch dir> [-DUSE_WINE=ON]
#         -DLIBRARY_SOURCE=<library/ of the sources>
#         -DLIBRARY_BUILD=<the build tree's lib/jix8.2> -P jixcon_test.cmake
#
# Under Wine standard input comes from a file (never a terminal) and every
# run has a time limit. JIX_LIBRARY is never set: the shell must find the
# build tree's library and encodings from its own location, as a user's
# does.

if(USE_WINE)
  set(ENV{WINEDEBUG} -all)
  if(DEFINED ENV{JIX_WINEPREFIX})
    set(ENV{WINEPREFIX} $ENV{JIX_WINEPREFIX})
  elseif(NOT DEFINED ENV{WINEPREFIX})
    set(ENV{WINEPREFIX} $ENV{HOME}/.jix-wine)
  endif()
  set(launcher wine)
else()
  set(launcher)
endif()

unset(ENV{JIX_LIBRARY})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)

# A library planted in the current directory must never be loaded.
foreach(planted init.jix library/init.jix ../jix8.2/library/init.jix)
  file(WRITE ${WORK}/${planted} "puts PLANTED\n")
endforeach()

# run(name input expectedOut expectedErr expectedRc args...)
function(run name input expectedOut expectedErr expectedRc)
  file(WRITE ${WORK}/stdin.txt "${input}")
  execute_process(COMMAND ${launcher} ${JIXCON} ${ARGN}
                  WORKING_DIRECTORY ${WORK}
                  INPUT_FILE ${WORK}/stdin.txt
                  OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc TIMEOUT 120)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  if(USE_WINE)
    # Wine's own notes (for example when a volume's serial number is read
    # for glob) are not the program's output.
    string(REGEX REPLACE "(^|\n)wine: [^\n]*\n" "\\1" err "${err}")
    string(REGEX REPLACE "(^|\n)wine: [^\n]*\n" "\\1" err "${err}")
  endif()
  if(NOT out STREQUAL expectedOut OR NOT err STREQUAL expectedErr
     OR NOT rc STREQUAL expectedRc)
    message("FAILED ${name}\n  stdout: [${out}] expected [${expectedOut}]\n"
            "  stderr: [${err}] expected [${expectedErr}]\n"
            "  status: ${rc} expected ${expectedRc}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

file(WRITE ${WORK}/args.jix
     "puts [list $argv0 $argv $argc $jix_interactive]\nexit 3\n")
run(script-args "" "args.jix {a b} 2 0\n" "" 3 args.jix a b)

# The arguments arrive unchanged (on Windows through the command line).
file(WRITE ${WORK}/each.jix "foreach a $argv {puts <$a>}\n")
run(script-quoting "" "<b c>\n<q\"q>\n<back\\slash>\n<end\\>\n" "" 0
    each.jix "b c" "q\"q" "back\\slash" "end\\")

# run_unwritable(name script expectedErr expectedRc): runs the script with
# standard output open for reading only, so every write to it fails.
function(run_unwritable name script expectedErr expectedRc)
  file(WRITE ${WORK}/${name}.jix "${script}")
  file(WRITE ${WORK}/readonly.txt "")
  execute_process(COMMAND sh -c "exec \"$@\" 1<readonly.txt" sh
                          ${launcher} ${JIXCON} ${name}.jix
                  WORKING_DIRECTORY ${WORK}
                  INPUT_FILE ${WORK}/readonly.txt
                  ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
  string(REPLACE "\r\n" "\n" err "${err}")
  if(NOT err STREQUAL expectedErr OR NOT rc STREQUAL expectedRc)
    message("FAILED ${name}\n  stderr: [${err}] expected [${expectedErr}]\n"
            "  status: ${rc} expected ${expectedRc}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

file(WRITE ${WORK}/fails.jix "set ok 1\nset nosuch\n")
run(script-error "" ""
    "can't read \"nosuch\": no such variable\n    while executing\n\"set nosuch\"\n    (file \"fails.jix\" line 2)\n"
    1 fails.jix)

run(script-missing "" "" "couldn't read file \"nofile.jix\": no such file or directory\n" 1 nofile.jix)

# Names outside ASCII (one outside every single-byte code page): the
# script creates each file, sources it and reads it back; the file must
# then be on disk under its own name, and it is deleted there.
file(WRITE ${WORK}/names.jix [=[
foreach name [list caf\u00e9.jix \u65e5\u672c.jix] {
    set f [open $name w]
    # The text itself stays ASCII: the system encoding need not hold the name.
    puts $f [list return [string length $name]]
    close $f
    set f [open $name]
    set text [read $f]
    close $f
    puts [list [expr {[source $name] == [string length $name]}] [llength $text]]
}
]=])
run(non-ascii-names "" "1 2\n1 2\n" "" 0 names.jix)
foreach(name "café.jix" "日本.jix")
  if(NOT EXISTS ${WORK}/${name})
    message("FAILED non-ascii-names: ${name} is not on disk under its name")
    math(EXPR failures "${failures} + 1")
  endif()
  file(REMOVE ${WORK}/${name})
endforeach()

# A failed script ends the shell as a failure even when it took `exit` away.
set(boomInfo "boom\n    while executing\n\"error boom\"\n    (file \"%s\" line 2)\n")
foreach(case "noexit|rename exit {}" "nullexit|proc exit args {}")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 script)
  list(GET case 1 takeExit)
  file(WRITE ${WORK}/${script}.jix "${takeExit}\nerror boom\n")
  string(REPLACE "%s" "${script}.jix" info "${boomInfo}")
  run(script-error-${script} "" "" "${info}" 1 ${script}.jix)
endforeach()

# Output still buffered when the process ends is written then; output that
# cannot be written is reported and the status is a failure, also when the
# script's `exit` returned and the shell ends the process itself.
file(WRITE ${WORK}/keep.jix "proc exit args {}\nputs -nonewline kept\n")
run(exit-redefined-flushes "" "kept" "" 0 keep.jix)
set(lost "error flushing \"stdout\" at exit: bad file number; 4 bytes of output lost\n")
run_unwritable(lost-at-end "puts -nonewline lost\n" "${lost}" 1)
run_unwritable(lost-at-exit "puts -nonewline lost\nexit\n" "${lost}" 1)
run_unwritable(lost-exit-status "puts -nonewline lost\nexit 3\n" "${lost}" 3)
run_unwritable(lost-exit-redefined "proc exit args {}\nputs -nonewline lost\n" "${lost}" 1)
run_unwritable(nothing-lost "puts -nonewline {}\n" "" 0)
# A channel of the script's own. Windows has no file that opens for
# writing and then fails every write, so this one runs natively only.
if(NOT USE_WINE)
  file(WRITE ${WORK}/full.jix "set f [open /dev/full w]\nputs $f hello\n")
  execute_process(COMMAND ${JIXCON} full.jix WORKING_DIRECTORY ${WORK}
                  ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc STREQUAL 1 OR NOT err MATCHES
     "^error flushing \"file[0-9a-f]+\" at exit: no space left on device; 6 bytes of output lost\n$")
    message("FAILED lost-own-channel\n  stderr: [${err}]\n  status: ${rc} expected 1")
    math(EXPR failures "${failures} + 1")
  endif()
endif()

run(stdin-commands
    "set x 5\nputs {a\nb}\nputs [list $argc $argv $jix_interactive]\nnosuchcmd\nputs done\n"
    "a\nb\n2 {-x y} 0\ndone\n" "invalid command name \"nosuchcmd\"\n" 0 -x y)

run(stdin-partial-at-end "puts {a\n\n" "" "" 0)

run(stdin-exit-status "puts one\nexit 7\nputs two\n" "one\n" "" 7)

run(stdin-exit-redefined "proc exit args {puts bye}\nputs hi\n" "hi\nbye\n" "" 0)

run(library-found "puts [info exists jix_library]\n" "1\n" "" 0)

# The library records every command typed; recording leaves the error the
# user is looking at alone, also when the recorder is missing or fails.
set(divInfo "divide by zero\n    while executing\n\"expr {1/0}\"\n")
run(history-records
    "set x 5\nexpr {1/0}\nputs $errorInfo\nputs $errorCode\nputs [history]\n"
    "${divInfo}ARITH DIVZERO {divide by zero}\n     1  set x 5\n     2  expr {1/0}\n     3  puts $errorInfo\n     4  puts $errorCode\n     5  puts [history]\n"
    "divide by zero\n" 0)
foreach(recorder "rename history {}" "proc history args {error broken {} {REC BROKEN}}"
                 "proc history args {catch {error caught}}")
  run("history-recorder-${recorder}"
      "${recorder}\nexpr {1/0}\nputs $errorInfo\nputs $errorCode\n"
      "${divInfo}ARITH DIVZERO {divide by zero}\n" "divide by zero\n" 0)
endforeach()
run(history-redo "set x 4\nincr x\nhistory redo 2\nputs $x\nputs [history event -2]\n"
    "6\nincr x\n" "" 0)

# A background error with no bgerror of the application's: the core
# writes its errorInfo on standard error and the shell goes on.
run(bgerror-default "after 0 {error boom}\nupdate\nputs after\n" "after\n"
    "boom\n    while executing\n\"error boom\"\n    (\"after\" script)\n" 0)

# A broken package index is reported and the search goes on; index files
# in the current directory are read only when the user puts it on the
# package path.
file(WRITE ${WORK}/brk/pkgIndex.jix "package ifneeded x 1 {\n")
file(WRITE ${WORK}/good/pkgIndex.jix "package ifneeded good 1.5 {package provide good 1.5}\n")
run(broken-index "set jix_pkgPath {brk good}\nputs [package require good]\n" "1.5\n"
    "error reading index file \"brk/pkgIndex.jix\": missing close-brace\n" 0)
file(REMOVE_RECURSE ${WORK}/brk ${WORK}/good)
file(WRITE ${WORK}/pkgIndex.jix "puts PLANTED\n")
file(WRITE ${WORK}/procIndex.jix "puts PLANTED\n")
run(cwd-indexes-ignored
    "catch {package require good}\ncatch {nosuchcmd}\nputs [info exists jix_procIndex(x)]\n"
    "0\n" "" 0)
run(cwd-indexes-by-choice "set jix_pkgPath .\ncatch {package require good}\nputs ok\n"
    "PLANTED\nok\n" "" 0)
file(REMOVE ${WORK}/pkgIndex.jix ${WORK}/procIndex.jix)

# The sample extension is found from the build tree with nothing set.
run(sample-on-default-path "puts [package require Sample]\nputs [sample_greet you]\n"
    "1.0\nhello, you\n" "" 0)

# A command of many lines typed on standard input is taken in as fast as
# from a file: checking each line for the end of the command must not
# read the command again from its start.
string(REPEAT "line {a} [b] \$c\n" 200000 manyLines)
run(stdin-long-command "set x {\n${manyLines}}\nputs [string length $x]\n"
    "3200001\n" "" 0)

# The library is the build tree's, with every encoding file of the sources.
# (Under Wine its path starts with the drive Wine maps the root to.)
file(TO_CMAKE_PATH "${LIBRARY_BUILD}" buildLibrary)
run(library-is-the-build-trees
    "puts [string match {*${buildLibrary}} \$jix_library]\n" "1\n" "" 0)
file(GLOB encodingFiles RELATIVE ${LIBRARY_SOURCE}/encoding
     ${LIBRARY_SOURCE}/encoding/*.enc)
set(names identity unicode utf-8)
foreach(file ${encodingFiles})
  string(REGEX REPLACE "\\.enc$" "" name ${file})
  list(APPEND names ${name})
endforeach()
list(SORT names)
list(JOIN names " " names)
run(encoding-names "puts [lsort [encoding names]]\n" "${names}\n" "" 0)

# system_encoding(expected VAR=value ...): `encoding system` when the
# locale variables are exactly those given.
function(system_encoding expected)
  file(WRITE ${WORK}/stdin.txt "puts [encoding system]\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LC_ALL
                          --unset=LC_CTYPE --unset=LANG ${ARGN}
                          ${launcher} ${JIXCON}
                  WORKING_DIRECTORY ${WORK}
                  INPUT_FILE ${WORK}/stdin.txt
                  OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc TIMEOUT 120)
  string(STRIP "${out}" out)
  if(NOT out STREQUAL expected OR NOT err STREQUAL "" OR NOT rc STREQUAL 0)
    message("FAILED system-encoding with [${ARGN}]\n"
            "  stdout: [${out}] expected [${expected}]\n"
            "  stderr: [${err}]\n  status: ${rc}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

if(USE_WINE)
  # The ANSI code page of the locale Wine derives from the variables.
  system_encoding(cp1252 LC_ALL=C)
  system_encoding(cp1252 LANG=C.UTF-8)
else()
  # The locale's character set: LC_ALL, then LC_CTYPE, then LANG; for a
  # locale not installed here, the set its name gives.
  system_encoding(utf-8 LANG=C.UTF-8)
  system_encoding(utf-8 LC_ALL=C.UTF-8 LANG=C)
  system_encoding(utf-8 LC_CTYPE=C.UTF-8 LANG=C)
  system_encoding(iso8859-1 LC_ALL=C LANG=C.UTF-8)
  system_encoding(iso8859-1 LC_ALL=POSIX)
  system_encoding(iso8859-1)
  system_encoding(iso8859-15 LANG=de_DE.ISO-8859-15@euro)
  system_encoding(iso8859-2 LANG=pl_PL.iso88592)
  system_encoding(euc-jp LANG=ja_JP.eucJP)
  system_encoding(euc-cn LANG=zh_CN.GB2312)
  system_encoding(shiftjis LANG=ja_JP.SJIS)
  system_encoding(koi8-r LANG=ru_RU.KOI8-R)
  system_encoding(cp1251 LANG=bg_BG.windows-1251)
  system_encoding(cp1251 LANG=bg_BG.CP1251)
  # No character set in the name, or one without a table: iso8859-1.
  system_encoding(iso8859-1 LANG=en_XX)
  system_encoding(iso8859-1 LANG=xx_XX.NO-SUCH-SET)
  system_encoding(iso8859-1 LANG=xx_XX.cp99999)
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} jixcon case(s) failed")
endif()

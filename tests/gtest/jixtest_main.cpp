/*
 * jixtest_main.cpp --
 *
 *	The entry point of the GoogleTest program. Like any host it names its
 *	executable before the first interpreter, so the core finds the build
 *	tree's library (init.jix and the encoding files) from the program's
 *	own location, whatever the current directory and whether or not
 *	JIX_LIBRARY is set.
 *
 *	"--jix_source=NAME" runs only the tests defined in the source file
 *	NAME (for example encoding_test.cpp): the suite has one ctest entry
 *	per file, so that a failure names its area. An explicit
 *	--gtest_filter (a death test's child gets one too) takes precedence.
 */

#include <gtest/gtest.h>

#include "jix.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

constexpr const char kSourceFlag[] = "--jix_source=";

/* True when the path `file` names the source file `name`. */
bool IsSourceFile(const char *file, const std::string &name) {
    size_t length = strlen(file);
    if (length < name.size() ||
        name.compare(0, std::string::npos, file + length - name.size()) != 0) {
        return false;
    }
    if (length == name.size()) {
        return true;
    }
    char before = file[length - name.size() - 1];
    return before == '/' || before == '\\';
}

/* The filter naming every test defined in `name`; empty when none is. */
std::string FilterForSource(const std::string &name) {
    const ::testing::UnitTest *unit = ::testing::UnitTest::GetInstance();
    std::string filter;
    for (int i = 0; i < unit->total_test_suite_count(); i++) {
        const ::testing::TestSuite *suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); j++) {
            const ::testing::TestInfo *info = suite->GetTestInfo(j);
            if (!IsSourceFile(info->file(), name)) {
                continue;
            }
            if (!filter.empty()) {
                filter += ':';
            }
            filter += std::string(info->test_suite_name()) + "." + info->name();
        }
    }
    return filter;
}

/* Applies --jix_source; false when it names a file without tests. */
bool SelectSource(int argc, char **argv) {
    const size_t flagLength = sizeof(kSourceFlag) - 1;
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], kSourceFlag, flagLength) != 0) {
            continue;
        }
        std::string name(argv[i] + flagLength);
        std::string filter = FilterForSource(name);
        if (filter.empty()) {
            fprintf(stderr, "no tests are defined in \"%s\"\n", name.c_str());
            return false;
        }
        if (GTEST_FLAG_GET(filter) == "*") {
            GTEST_FLAG_SET(filter, filter);
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Jix_FindExecutable(argv[0]);
    if (!SelectSource(argc, argv)) {
        return 1;
    }
    return RUN_ALL_TESTS();
}

/*
 * jixWinError.cpp --
 *
 *	The error number on Windows, and the conversion of Win32 and WinSock
 *	error codes into it. The C runtime's errno already uses the numbers
 *	of the error table; socket errors extend it.
 */

#include "jixWinInt.h"

#include <errno.h>

#include <array>

namespace {

// Translates Windows error codes into the error table's numbers and stores the result in errno.
// Win32 codes index a table expanded at compile time from sparse rows, and WinSock codes index a
// dense table by their distance from its first code. Both converters give JIX_EINVAL for a code
// outside their table and pass the number to Jix_SetErrno, from where callers fetch it with
// Jix_GetErrno.
struct ErrorRow {
    unsigned code;
    int posix;
};

/* The Win32 codes that mean something other than EINVAL. */
constexpr ErrorRow kWin32Rows[] = {
    {2, JIX_ENOENT},    {3, JIX_ENOENT},      {4, JIX_EMFILE},
    {5, JIX_EACCES},    {6, JIX_EBADF},       {7, JIX_ENOMEM},
    {8, JIX_ENOMEM},    {9, JIX_ENOMEM},      {10, JIX_E2BIG},
    {11, JIX_ENOEXEC},  {12, JIX_EACCES},     {14, JIX_ENOMEM},
    {15, JIX_ENOENT},   {16, JIX_EACCES},     {17, JIX_EXDEV},
    {18, JIX_ENOENT},   {19, JIX_EROFS},      {20, JIX_ENXIO},
    {21, JIX_EBUSY},    {22, JIX_EIO},        {23, JIX_EIO},
    {24, JIX_EIO},      {25, JIX_EIO},        {26, JIX_EIO},
    {27, JIX_EIO},      {28, JIX_EIO},        {29, JIX_EIO},
    {30, JIX_EIO},      {31, JIX_EIO},        {32, JIX_EACCES},
    {33, JIX_EACCES},   {34, JIX_ENXIO},      {36, JIX_ENFILE},
    {39, JIX_ENOSPC},   {53, JIX_ENOENT},     {65, JIX_EACCES},
    {67, JIX_ENOENT},   {80, JIX_EEXIST},     {82, JIX_EACCES},
    {83, JIX_EACCES},   {89, JIX_EAGAIN},     {108, JIX_EACCES},
    {109, JIX_EPIPE},   {112, JIX_ENOSPC},    {114, JIX_EBADF},
    {123, JIX_ENOENT},  {126, JIX_ENOENT},    {128, JIX_ECHILD},
    {129, JIX_ECHILD},  {130, JIX_EBADF},     {132, JIX_EACCES},
    {145, JIX_EEXIST},  {158, JIX_EACCES},    {161, JIX_ENOENT},
    {164, JIX_EAGAIN},  {167, JIX_EACCES},    {183, JIX_EEXIST},
    {188, JIX_ENOEXEC}, {189, JIX_ENOEXEC},   {190, JIX_ENOEXEC},
    {191, JIX_ENOEXEC}, {192, JIX_ENOEXEC},   {193, JIX_ENOEXEC},
    {194, JIX_ENOEXEC}, {195, JIX_ENOEXEC},   {196, JIX_ENOEXEC},
    {197, JIX_ENOEXEC}, {198, JIX_ENOEXEC},   {199, JIX_ENOEXEC},
    {200, JIX_ENOEXEC}, {201, JIX_ENOEXEC},   {202, JIX_ENOEXEC},
    {206, JIX_ENAMETOOLONG}, {215, JIX_EAGAIN}, {230, JIX_EPIPE},
    {231, JIX_EAGAIN},  {232, JIX_EPIPE},     {233, JIX_EPIPE},
    {267, JIX_ENOTDIR},
};

// One more than the largest code in the rows, 267. A row with a higher code needs a larger size.
constexpr size_t kWin32TableSize = 268;

constexpr std::array<int, kWin32TableSize> MakeWin32Table() {
    std::array<int, kWin32TableSize> table{};
    // Codes without a row would otherwise stay 0, which as an error number means no error.
    for (int &posix : table) {
        posix = JIX_EINVAL;
    }
    for (const ErrorRow &row : kWin32Rows) {
        table[row.code] = row.posix;
    }
    return table;
}

// Being constexpr, the table is built by the compiler, so a row whose code lies past the end stops
// the build.
constexpr std::array<int, kWin32TableSize> kWin32Table = MakeWin32Table();

/* WinSock codes 10035..10071, in order. */
constexpr int kWsaFirst = 10035;
// Position is meaning here: 10061 - 10035 is 26, the entry JIX_ECONNREFUSED. An entry left out
// would shift the ones after it.
constexpr int kWsaTable[] = {
    JIX_EAGAIN,        JIX_EINPROGRESS,     JIX_EALREADY,
    JIX_ENOTSOCK,      JIX_EDESTADDRREQ,    JIX_EMSGSIZE,
    JIX_EPROTOTYPE,    JIX_ENOPROTOOPT,     JIX_EPROTONOSUPPORT,
    JIX_ESOCKTNOSUPPORT, JIX_EOPNOTSUPP,    JIX_EPFNOSUPPORT,
    JIX_EAFNOSUPPORT,  JIX_EADDRINUSE,      JIX_EADDRNOTAVAIL,
    JIX_ENETDOWN,      JIX_ENETUNREACH,     JIX_ENETRESET,
    JIX_ECONNABORTED,  JIX_ECONNRESET,      JIX_ENOBUFS,
    JIX_EISCONN,       JIX_ENOTCONN,        JIX_ESHUTDOWN,
    JIX_ETOOMANYREFS,  JIX_ETIMEDOUT,       JIX_ECONNREFUSED,
    JIX_ELOOP,         JIX_ENAMETOOLONG,    JIX_EHOSTDOWN,
    JIX_EHOSTUNREACH,  JIX_ENOTEMPTY,       JIX_EAGAIN,
    JIX_EUSERS,        JIX_EDQUOT,          JIX_ESTALE,
    JIX_EREMOTE,
};

constexpr int kWsaCount = static_cast<int>(sizeof(kWsaTable) / sizeof(kWsaTable[0]));
// With 37 entries, 10035 + 37 - 1 is 10071. This catches a missing or surplus entry, but not two
// that are swapped.
static_assert(kWsaFirst + kWsaCount - 1 == 10071, "WinSock table ends at 10071");

} // namespace

extern "C" {

// Code 6 gives JIX_EBADF. Code 0 has no row, so even "no error" comes out as JIX_EINVAL: call this
// only after a failure.
void JixWinConvertError(unsigned long errCode) {
    Jix_SetErrno(errCode < kWin32TableSize ? kWin32Table[errCode] : JIX_EINVAL);
}

void JixWinConvertWSAError(unsigned long errCode) {
    // Signed, so that a code below the table gives a negative index: 10004 gives -31 and so
    // JIX_EINVAL.
    long index = static_cast<long>(errCode) - kWsaFirst;
    Jix_SetErrno(index >= 0 && index < kWsaCount ? kWsaTable[index] : JIX_EINVAL);
}

// errno is kept per thread, so the number must be read on the thread that set it.
void Jix_SetErrno(int err) { errno = err; }

int Jix_GetErrno(void) { return errno; }

} // extern "C"

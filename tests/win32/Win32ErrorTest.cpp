// Which Windows error codes mean what: above all, which of an open port's
// failures mean that its device has gone, which ends the reader, and which
// leave it in place.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <windows.h>

#include "serial/win32/Win32Error.h"

namespace korv {
namespace {

struct CodeCase {
    const char* what;
    unsigned long code;
    Win32Stage stage;
    SerialError kind;
};

void PrintTo(const CodeCase& c, std::ostream* os)
{
    *os << c.what << ", error " << c.code;
}

class Win32ErrorKind : public ::testing::TestWithParam<CodeCase> {};

TEST_P(Win32ErrorKind, IsTheKindTheProgramActsOn)
{
    const SerialFailure failure = failureFromWin32(GetParam().code, GetParam().stage);
    EXPECT_EQ(failure.kind, GetParam().kind);
    EXPECT_EQ(failure.code, static_cast<long>(GetParam().code));
    EXPECT_FALSE(failure.text.empty());
}

constexpr Win32Stage kInUse = Win32Stage::InUse;
constexpr Win32Stage kOpening = Win32Stage::Opening;

INSTANTIATE_TEST_SUITE_P(
    Codes, Win32ErrorKind,
    ::testing::Values(
        // A device gone from an open port: a USB adapter pulled out, Wine's
        // pseudo-terminal closed.
        CodeCase{"notReadyInUse", ERROR_NOT_READY, kInUse, SerialError::Gone},
        CodeCase{"badCommandInUse", ERROR_BAD_COMMAND, kInUse, SerialError::Gone},
        CodeCase{"deviceRemovedInUse", ERROR_DEVICE_REMOVED, kInUse, SerialError::Gone},
        CodeCase{"genFailureInUse", ERROR_GEN_FAILURE, kInUse, SerialError::Gone},
        CodeCase{"invalidHandleInUse", ERROR_INVALID_HANDLE, kInUse, SerialError::Gone},
        CodeCase{"accessDeniedInUse", ERROR_ACCESS_DENIED, kInUse, SerialError::Gone},
        CodeCase{"operationAbortedInUse", ERROR_OPERATION_ABORTED, kInUse, SerialError::Gone},
        CodeCase{"deviceNotConnectedInUse", ERROR_DEVICE_NOT_CONNECTED, kInUse, SerialError::Gone},
        CodeCase{"devNotExistInUse", ERROR_DEV_NOT_EXIST, kInUse, SerialError::Gone},
        CodeCase{"brokenPipeInUse", ERROR_BROKEN_PIPE, kInUse, SerialError::Gone},
        CodeCase{"handleEofInUse", ERROR_HANDLE_EOF, kInUse, SerialError::Gone},
        CodeCase{"fileNotFoundInUse", ERROR_FILE_NOT_FOUND, kInUse, SerialError::Gone},
        // Failures that leave the device in place.
        CodeCase{"ioDeviceInUse", ERROR_IO_DEVICE, kInUse, SerialError::Io},
        CodeCase{"noSystemResourcesInUse", ERROR_NO_SYSTEM_RESOURCES, kInUse, SerialError::Io},
        CodeCase{"notEnoughMemoryInUse", ERROR_NOT_ENOUGH_MEMORY, kInUse, SerialError::Io},
        CodeCase{"invalidParameterInUse", ERROR_INVALID_PARAMETER, kInUse, SerialError::SettingsRefused},
        CodeCase{"invalidFunctionInUse", ERROR_INVALID_FUNCTION, kInUse, SerialError::NotATerminal},
        CodeCase{"semTimeoutInUse", ERROR_SEM_TIMEOUT, kInUse, SerialError::TimedOut},
        // The same codes mean other things while a port is being opened.
        CodeCase{"accessDeniedOpening", ERROR_ACCESS_DENIED, kOpening, SerialError::Busy},
        CodeCase{"fileNotFoundOpening", ERROR_FILE_NOT_FOUND, kOpening, SerialError::NotFound},
        CodeCase{"devNotExistOpening", ERROR_DEV_NOT_EXIST, kOpening, SerialError::NotFound},
        CodeCase{"operationAbortedOpening", ERROR_OPERATION_ABORTED, kOpening, SerialError::Cancelled},
        CodeCase{"invalidHandleOpening", ERROR_INVALID_HANDLE, kOpening, SerialError::Io}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Win32Error, SuccessIsNoFailure)
{
    for (const Win32Stage stage : {kInUse, kOpening})
        EXPECT_FALSE(failureFromWin32(ERROR_SUCCESS, stage).failed());
}

}  // namespace
}  // namespace korv

// Console lines of the lower device-link layers. Guard refusals and carrier notices go to
// standard output (not the log), coloured with ANSI codes: errors red, warnings green, notices blue.
#pragma once

#include <cstdio>

#define KOV_ANSI_RED "\033[31m"
#define KOV_ANSI_GREEN "\033[32m"
#define KOV_ANSI_BLUE "\033[34m"
#define KOV_ANSI_RESET "\033[0m"

// "assert failed at <file>:<line>" for a refused call.
#define PCLINK_ASSERT_FAILED() \
  std::printf(KOV_ANSI_RED "assert failed at %s:%d" KOV_ANSI_RESET "\n", __FILE__, __LINE__)

#define PCLINK_PRINT_ERROR(text) std::printf(KOV_ANSI_RED "ERROR: %s:%d: " text KOV_ANSI_RESET "\n", __FILE__, __LINE__)
#define PCLINK_PRINT_INFO(text) std::printf(KOV_ANSI_BLUE "INFO: %s:%d: " text KOV_ANSI_RESET "\n", __FILE__, __LINE__)
#define PCLINK_PRINT_WARN(text) std::printf(KOV_ANSI_GREEN "WARN: %s:%d: " text KOV_ANSI_RESET "\n", __FILE__, __LINE__)
#define PCLINK_PRINT_WARN_PTR(text, ptr) \
  std::printf(KOV_ANSI_GREEN "WARN: %s:%d: " text KOV_ANSI_RESET "\n", __FILE__, __LINE__, ptr)

// printf-style formatting into std::string.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace cor {

void StringAppendV(std::string* dst, const char* format, va_list ap);
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
const std::string& SStringPrintf(std::string* dst, const char* format, ...) __attribute__((format(printf, 2, 3)));
void StringAppendF(std::string* dst, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The vector's strings are the first %s arguments, the rest of 32 are empty; more than 32 aborts.
std::string StringPrintfVector(const char* format, const std::vector<std::string>& args);

}  // namespace cor

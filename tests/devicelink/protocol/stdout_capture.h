// Test support: runs a piece of code with standard output redirected into a temporary file and
// hands back what it printed.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace linktest {

// Runs fn with standard output redirected and returns what it printed.
template <typename Fn>
std::string CaptureStdout(Fn&& fn) {
  std::fflush(stdout);
  FILE* tmp = std::tmpfile();
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(tmp), STDOUT_FILENO);
  fn();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::rewind(tmp);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), tmp)) > 0) text.append(buf, n);
  std::fclose(tmp);
  return text;
}

}  // namespace linktest

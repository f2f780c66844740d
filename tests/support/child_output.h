// Reads what a forked child writes into a pipe until the child closes it, then reaps the child.
#pragma once

#include <sys/types.h>

#include <string>

namespace filespanel::testing {

struct ChildOutput {
  std::string text;
  int status = 0;  // as waitpid reports it
  bool exitedWithZero() const;
};

// Closes `readFd` once it reaches its end.
ChildOutput collectChildOutput(int readFd, pid_t child);

}  // namespace filespanel::testing

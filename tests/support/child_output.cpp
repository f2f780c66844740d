#include "child_output.h"

#include <sys/wait.h>
#include <unistd.h>

namespace filespanel::testing {

bool ChildOutput::exitedWithZero() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

ChildOutput collectChildOutput(int readFd, pid_t child) {
  ChildOutput output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(readFd, buffer, sizeof buffer)) > 0) {
    output.text.append(buffer, static_cast<size_t>(n));
  }
  close(readFd);
  waitpid(child, &output.status, 0);
  return output;
}

}  // namespace filespanel::testing

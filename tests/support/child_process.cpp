/*
 * Forks so that a change of user or an early end stays in the child, and carries the body's text
 * back through a pipe.
 */
#include "child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace tablora::test {

std::string RunInChild(const std::function<std::string()>& body) {
  int result[2];
  if (pipe(result) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(result[0]);
    const std::string text = body();
    const bool sent =
        write(result[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // _exit leaves out the exit handlers and stdio flushing that the child inherited from the
    // parent.
    _exit(sent ? 0 : 1);
  }
  // While the parent held a write end, read would never report the end and the loop below would
  // hang.
  close(result[1]);
  std::string text;
  char piece[256];
  for (ssize_t length; (length = read(result[0], piece, sizeof piece)) > 0;) {
    text.append(piece, static_cast<std::size_t>(length));
  }
  close(result[0]);
  int status = 0;
  // Waiting comes after reading, since a text larger than the pipe holds blocks the child until it
  // is read.
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

bool BecomeNobody() { return BecomeUser(kNobody); }

bool BecomeUser(uid_t user, std::initializer_list<gid_t> groups) {
  const std::vector<gid_t> list(groups);
  // Groups go first: once setuid has dropped root, they can no longer be changed.
  return setgroups(list.size(), list.data()) == 0 && setgid(user) == 0 && setuid(user) == 0;
}

std::string SymlinkAsNobody(const std::string& text, const std::string& path) {
  return RunInChild([&] {
    if (!BecomeNobody()) return std::string("cannot become nobody");
    return symlink(text.c_str(), path.c_str()) == 0 ? std::string() : "symlink failed";
  });
}

}  // namespace tablora::test

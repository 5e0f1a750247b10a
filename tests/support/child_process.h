// Running test code in a child process: as another user, or where it may
// end the process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace tablora::test {

// The user and group "nobody" (and "nogroup") of Debian.
inline constexpr uid_t kNobody = 65534;

// Runs body in a child process and returns the text it returned, or
// "child failed" when the child did not end normally.
std::string RunInChild(const std::function<std::string()>& body);

// Drops root for nobody, for whom the system checks permissions: for the
// body of RunInChild. False when that fails.
bool BecomeNobody();

// Makes a symbolic link that belongs to nobody; "" or what went wrong.
std::string SymlinkAsNobody(const std::string& text, const std::string& path);

}  // namespace tablora::test

// Running test code in a child process: as another user, or where it may
// end the process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace tablora::test {

// The user and group "nobody" (and "nogroup") of Debian.
inline constexpr uid_t kNobody = 65534;

// Users and groups that a test makes up, of which no account is: the
// kernel checks access by their numbers alone. Each user's own group has
// the user's number.
inline constexpr uid_t kFirstUser = 61001;
inline constexpr uid_t kSecondUser = 61002;
inline constexpr uid_t kThirdUser = 61003;
inline constexpr gid_t kSharedGroup = 61010;

// Runs body in a child process and returns the text it returned, or
// "child failed" when the child did not end normally.
std::string RunInChild(const std::function<std::string()>& body);

// Drops root for nobody, for whom the system checks permissions: for the
// body of RunInChild. False when that fails.
bool BecomeNobody();

// Drops root for user, with the user's own group and the supplementary
// groups given, likewise.
bool BecomeUser(uid_t user, std::initializer_list<gid_t> groups = {});

// Makes a symbolic link that belongs to nobody; "" or what went wrong.
std::string SymlinkAsNobody(const std::string& text, const std::string& path);

}  // namespace tablora::test

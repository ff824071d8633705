#pragma once
// Whether a group is an account's own private group, so that a folder only
// it can write in stays private to the account. Systems whose accounts each
// get a group of their own (and a umask of 002) make folders writable by
// that group; nobody else can write in them.
//
// A group is the account's private group when all of these hold:
// - it is the account's primary group (the group of its entry in the
//   account database),
// - the group's name is the account's name,
// - the group lists no member other than the account.
// Any other group (a shared "users" or "staff", a family group, a group
// someone else was added to) is a group other accounts may be in. Another
// account given this group as its own primary group is not looked for (the
// account database is not walked): that is an administrator's choice.
// Looks at the account database; any thread.

#include <sys/types.h>

struct stat;

bool isPrivateGroupOf(gid_t group, uid_t account);

// Whether an account other than `account` may write in the file or folder
// `status` describes: others may, or its group may and that group is not the
// account's private group. (Its owner is for the caller to judge.)
bool otherAccountsMayWrite(const struct stat &status, uid_t account);

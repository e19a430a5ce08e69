#pragma once
// The identity of this build of the game: what a recorded run (and anything else that must
// come from the very same simulation) is checked against.
//
// BuildIdentity() is "<version>+<digest>": the digest covers the code, the assets and tuning
// data, the generators of the built assets, the build scripts and the compiler with its
// settings, so it changes whenever any of them changes and stays the same for the same tree
// built the same way. BuildCommit() names the commit the tree stood on ("+changes" when it
// held uncommitted changes; "unknown" outside a repository); it says where a build came from
// and takes no part in the comparison.
#include <string>
#include <string_view>

namespace chimney::app {

std::string BuildIdentity();
std::string BuildCommit();
// The text a recording carries: the identity, a blank, then "commit " and the commit.
std::string BuildLabel();
// Whether a label (or a bare identity) names this build's identity.
bool IsThisBuild(std::string_view label);
// The identity part of a label: everything before its first blank.
std::string_view IdentityOf(std::string_view label);

}  // namespace chimney::app

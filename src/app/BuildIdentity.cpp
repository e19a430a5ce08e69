#include "app/BuildIdentity.h"

namespace chimney {
// Written at build time (cmake/BuildIdentity.cmake).
extern const char* const BUILD_VERSION;
extern const char* const BUILD_DIGEST;
extern const char* const BUILD_COMMIT;
}  // namespace chimney

namespace chimney::app {

std::string BuildIdentity() { return std::string(BUILD_VERSION) + "+" + BUILD_DIGEST; }

std::string BuildCommit() { return BUILD_COMMIT; }

std::string BuildLabel() { return BuildIdentity() + " commit " + BuildCommit(); }

std::string_view IdentityOf(std::string_view label) { return label.substr(0, label.find(' ')); }

bool IsThisBuild(std::string_view label) { return IdentityOf(label) == BuildIdentity(); }

}  // namespace chimney::app

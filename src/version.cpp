#include "src/version.h"

namespace mirelo {

// Nothing else may live in this file: a program linking another definition of the version (the
// test build's newer one) must find nothing here it still needs, so this object stays out.
extern const char kVersion[] = MIRELO_VERSION;

}  // namespace mirelo

#pragma once
// The web user interface embedded in the executable (generated at build time).

#include "platform/framework/assets.h"

namespace mirelo {

framework::AssetTable web_assets();

}  // namespace mirelo

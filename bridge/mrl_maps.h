#ifndef MRL_MAPS_H
#define MRL_MAPS_H
/* Searching a place in the desktop's map application. */

#include "mrl_util.h"

MRL_BEGIN_DECLS

/* Trims the query; when something is left, opens a search for it later on the main thread:
 * through the "maps:" handler when one is installed, else (or when that fails) the web map
 * of the build. Reports nothing. */
void mrl_open_maps(const char* query) MRL_NOEXCEPT;

MRL_END_DECLS

#endif /* MRL_MAPS_H */

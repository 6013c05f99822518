#ifndef MRL_UTIL_H
#define MRL_UTIL_H
/*
 * Conventions of the platform bridge's plain C interface, shared by every mrl_*.h header.
 *
 * Texts in: NUL-terminated UTF-8, owned by the caller and valid for the call; the bridge copies
 * what it needs and never frees them. Invalid UTF-8 is read with U+FFFD in place of each bad
 * sequence.
 * Texts out: a new NUL-terminated UTF-8 text allocated with malloc; the caller owns it and
 * releases it with free(). Every structured value is JSON text.
 * Flags are one-byte booleans (bool from <stdbool.h>); functions with nothing to report return
 * void. No function lets an exception cross this boundary.
 */

#ifdef __cplusplus
#define MRL_BEGIN_DECLS extern "C" {
#define MRL_END_DECLS }
#define MRL_NOEXCEPT noexcept
#else
#include <stdbool.h>
#define MRL_BEGIN_DECLS
#define MRL_END_DECLS
#define MRL_NOEXCEPT
#endif

#endif /* MRL_UTIL_H */

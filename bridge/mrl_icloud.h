#ifndef MRL_ICLOUD_H
#define MRL_ICLOUD_H
/* The backup folder in the user's cloud drive. Each function blocks its thread (for a bounded
 * time) and answers JSON text that the caller frees with free(); none fails: a failure is an
 * answer with "ok": false and a user-visible "error" in the UI language. */

#include "mrl_util.h"

MRL_BEGIN_DECLS

/* {"ok", "branch", "dir" (ok only), "signedIn", "error" (not ok only)} */
char* mrl_icloud_status(void) MRL_NOEXCEPT;

/* {"ok", "branch", "entries" (ok only: [{"rawName", "modifiedAt", "size", "downloaded"}]),
 *  "freeBytes" (-1 when unknown), "error" (not ok only)} */
char* mrl_icloud_list(void) MRL_NOEXCEPT;

/* {"ok": true, "text"} or {"ok": false, "error"}. A backup present only as its placeholder is
 * waited for (up to 30 s, then read once more, itself bounded). */
char* mrl_icloud_read(const char* name) MRL_NOEXCEPT;

/* {"ok": true, "modifiedAt", "branch"} or {"ok": false, "error"} */
char* mrl_icloud_write(const char* name, const char* text) MRL_NOEXCEPT;

/* Ends every wait of mrl_icloud_read, running or to come, at once with a not-ok answer: called
 * when the application quits, so no pool thread holds the exit up. */
void mrl_icloud_cancel_waits(void) MRL_NOEXCEPT;

MRL_END_DECLS

#endif /* MRL_ICLOUD_H */

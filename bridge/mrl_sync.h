#ifndef MRL_SYNC_H
#define MRL_SYNC_H
/* Synchronisation with the sync server: the sync core's outbox and inbox, its status, and the
 * fetches in the background. */

#include <stddef.h>

#include "mrl_util.h"

MRL_BEGIN_DECLS

/* Called without arguments when records from another device have entered the inbox; any thread. */
typedef void (*mrl_sync_remote_callback)(void);

/* Stores the remote-change callback (replacing an earlier one). */
void mrl_sync_init(mrl_sync_remote_callback callback) MRL_NOEXCEPT;

/* JSON SyncStartResult {"ok", "supported", "signedIn", "error"?}. Waits for the account check.
 * Free with free(). */
char* mrl_sync_start(const char* device_id) MRL_NOEXCEPT;

/* Takes a JSON array of MireloSyncItem; JSON BridgeResult {"ok", "error"?}. Free with free(). */
char* mrl_sync_enqueue(const char* items_json) MRL_NOEXCEPT;

/* JSON array of MireloSyncItem, oldest first. Free with free(). */
char* mrl_sync_peek_inbox(void) MRL_NOEXCEPT;

/* The same, from the item at `offset` on, at most `limit` items (an empty array past the end).
 * Free with free(). */
char* mrl_sync_peek_inbox_page(size_t offset, size_t limit) MRL_NOEXCEPT;

/* Takes a JSON array of MireloSyncItem; JSON BridgeResult. Free with free(). */
char* mrl_sync_ack_inbox(const char* items_json) MRL_NOEXCEPT;

/* Fetches now and waits for the fetch (each request is bounded); JSON BridgeResult. Free with
 * free(). */
char* mrl_sync_fetch_now(void) MRL_NOEXCEPT;

/* The web side has handed over everything again after the database deletion with this mark (the
 * status report's "fullUploadNeeded"); a later deletion's mark stays. JSON BridgeResult. Free
 * with free(). */
char* mrl_sync_full_upload_done(long long mark) MRL_NOEXCEPT;

/* JSON SyncStatusReport ("fullUploadNeeded" is the mark of a database deletion that needs a full
 * upload, or null). Free with free(). */
char* mrl_sync_status(void) MRL_NOEXCEPT;

/* Cancels the sync engine's requests in flight and stops it, within about a second, so that quitting
 * never waits for an unresponsive server; the outbox and the inbox are on disk already. Later
 * fetches and sends fail at once. Does nothing when sync was never used in this process. */
void mrl_sync_shutdown(void) MRL_NOEXCEPT;

MRL_END_DECLS

#endif /* MRL_SYNC_H */

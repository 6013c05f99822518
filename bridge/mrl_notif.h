#ifndef MRL_NOTIF_H
#define MRL_NOTIF_H
/* System notifications and the reminder-sound preview. */

#include "mrl_util.h"

MRL_BEGIN_DECLS

/* Receives one NotifAction as JSON text, valid only during the call; may be called on any
 * thread. */
typedef void (*mrl_notif_action_callback)(const char* action_json); /* NOLINT(modernize-use-using): C */

/* Registers the action callback (kept for the whole process) and answers whether
 * notifications are available: false when the program does not run from its installed
 * location. */
bool mrl_notif_init(mrl_notif_action_callback callback) MRL_NOEXCEPT;

/* Where the schedule's holder (the session agent) did not answer, the exports below that say so
 * answer {"error": text} instead, the text in the UI language: nothing is guessed. */

/* JSON NotifStatus, or {"error"}. Free with free(). */
char* mrl_notif_status(void) MRL_NOEXCEPT;

/* JSON NotifPermission {"granted", "error"}. Free with free(). */
char* mrl_notif_request(void) MRL_NOEXCEPT;

/* Takes a JSON array of NotifRequest; answers the JSON ScheduleReport {"errors": [...]}, where
 * requests the holder did not answer for are counted in one text. Free with free(). */
char* mrl_notif_schedule(const char* requests_json) MRL_NOEXCEPT;

/* Takes a JSON array of notification ids; removes them from the pending and the shown ones.
 * Answers "null", or {"error"}. Free with free(). */
char* mrl_notif_cancel(const char* ids_json) MRL_NOEXCEPT;

/* Takes a JSON array of occurrence ids; removes every pending and shown notification of them.
 * Answers "null", or {"error"}. Free with free(). */
char* mrl_notif_cancel_occ(const char* occ_ids_json) MRL_NOEXCEPT;

/* JSON array of the ids of the pending notifications, or {"error"}. Free with free(). */
char* mrl_notif_pending(void) MRL_NOEXCEPT;

/* Opens the desktop's notification settings, when a known settings program is installed. */
void mrl_open_notification_settings(void) MRL_NOEXCEPT;

/* Plays a reminder sound once: "" for the desktop's alert sound, else "mirelo_<id>.caf".
 * Answers whether the sound was found; the playing itself happens afterwards. */
bool mrl_sound_preview(const char* name) MRL_NOEXCEPT;

MRL_END_DECLS

#endif /* MRL_NOTIF_H */

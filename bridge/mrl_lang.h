#ifndef MRL_LANG_H
#define MRL_LANG_H
/* The UI language and the system's regional preferences. */

#include "mrl_util.h"

MRL_BEGIN_DECLS

/* "en" or "zh", decided once per process from the preferred languages. Free with free(). */
char* mrl_ui_lang(void) MRL_NOEXCEPT;

/* JSON text of the LocalePrefs object {"region", "uses24HourClock", "firstWeekday",
 * "languageTag"}, each possibly null, read afresh at every call; "null" when it cannot be
 * written. Free with free(). */
char* mrl_locale_prefs(void) MRL_NOEXCEPT;

MRL_END_DECLS

#endif /* MRL_LANG_H */

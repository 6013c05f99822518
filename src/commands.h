#pragma once
// The command dispatcher's table: every command the page may send, its arguments, and whether it
// is answered at once on the main thread or runs on the pool for blocking work.

#include "platform/framework/commands.h"
#include "platform/framework/pool.h"
#include "platform/framework/serial_worker.h"
#include "src/answer.h"
#include "src/backup_file.h"

namespace mirelo {

namespace framework {
class App;
}

framework::Response to_response(const Answer& answer);

// `update_supported`: whether this build can update itself here (it has an update address and key,
// and the user may replace the installed prefix), whatever arguments it is given.
Answer cmd_update_supported();

// `font_families`: of the families named (a list of texts), those the web view can draw with
// here, in their order (platform/framework/font_families.h).
Answer cmd_font_families(const Json& families);

// `data_file` runs the data-file commands in order; `run_on_main` shows the open-file dialog,
// without it `pick_backup_file` answers an error.
framework::CommandTable command_table(framework::Pool& pool, framework::SerialWorker& data_file,
                                      backup::MainRunner run_on_main = {});

#ifdef MIRELO_TEST_HOOKS
// Commands that exist only in test builds, for the end-to-end suite.
void add_test_commands(framework::CommandTable& table, framework::Pool& pool, framework::App& app);
#endif

}  // namespace mirelo

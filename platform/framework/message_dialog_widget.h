#pragma once
// The GTK dialog behind the message dialog plug-in and the native side's own start-up dialog.

#include <gtk/gtk.h>

#include "platform/framework/message_dialog.h"

namespace mirelo::framework {

// A new, not yet shown message dialog over the active window: message and title as plain text
// (never markup), the buttons the arguments name, OK the default. Long words wrap anywhere, so
// no text, however it is written, makes the dialog wider than a screen.
GtkWidget* new_message_dialog(const MessageDialogArgs& args);

}  // namespace mirelo::framework

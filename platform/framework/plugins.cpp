#include <gtk/gtk.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/framework/app.h"
#include "platform/framework/message_dialog.h"
#include "platform/framework/message_dialog_widget.h"
#include "platform/framework/plugin.h"

namespace mirelo::framework {

namespace {

GtkMessageType message_type(MessageDialogArgs::Kind kind) {
  switch (kind) {
    case MessageDialogArgs::Kind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageDialogArgs::Kind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageDialogArgs::Kind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

// The message and the title are set as plain text, never markup, since they may hold the user's
// own words.
GtkWidget* new_message_dialog(const MessageDialogArgs& args) {
  GApplication* application = g_application_get_default();
  GtkWindow* parent = application != nullptr && GTK_IS_APPLICATION(application)
                          ? gtk_application_get_active_window(GTK_APPLICATION(application))
                          : nullptr;
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_DESTROY_WITH_PARENT),
                             message_type(args.kind), GTK_BUTTONS_NONE, "%s", args.message.c_str());
  if (args.title) gtk_window_set_title(GTK_WINDOW(dialog), args.title->c_str());
  // Words wrap only between words by default: one long enough (a path, an address, a server's
  // text) would stretch the dialog to its full length.
  std::unique_ptr<GList, void (*)(GList*)> labels(
      gtk_container_get_children(
          GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)))),
      &g_list_free);
  for (GList* item = labels.get(); item != nullptr; item = item->next) {
    if (GTK_IS_LABEL(item->data)) gtk_label_set_line_wrap_mode(GTK_LABEL(item->data), PANGO_WRAP_WORD_CHAR);
  }
  if (args.ok_cancel) {
    std::string cancel = args.cancel_label ? plain_button_label(*args.cancel_label) : "_Cancel";
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
  }
  std::string ok = args.ok_label ? plain_button_label(*args.ok_label) : "_OK";
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return dialog;
}

namespace {

// Shown on the main thread; answers true when OK was pressed.
void show_message_dialog(const MessageDialogArgs& args, const ReplyFn& reply) {
  GtkWidget* dialog = new_message_dialog(args);
  // Owned by the signal connection below, released by its destroy notify.
  auto pending = std::make_unique<ReplyFn>(reply);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        auto* fn = static_cast<ReplyFn*>(data);
        if (*fn) {
          (*fn)(Response::success(response == GTK_RESPONSE_OK));
          *fn = nullptr;
        }
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      pending.release(),
      +[](gpointer data, GClosure*) {
        std::unique_ptr<ReplyFn> fn(static_cast<ReplyFn*>(data));
        // Destroyed without an answer (the window went away): count it as not confirmed.
        if (*fn) (*fn)(Response::success(false));
      },
      static_cast<GConnectFlags>(0));
  gtk_widget_show(dialog);
}

#ifdef MIRELO_TEST_HOOKS
struct DialogScript {
  std::mutex mutex;
  std::optional<bool> answer;
  Json seen = Json::array();
};

DialogScript& dialog_script() {
  static DialogScript script;
  return script;
}

const char* kind_name(MessageDialogArgs::Kind kind) {
  switch (kind) {
    case MessageDialogArgs::Kind::Warning:
      return "warning";
    case MessageDialogArgs::Kind::Error:
      return "error";
    case MessageDialogArgs::Kind::Info:
      break;
  }
  return "info";
}

// The scripted answer, when a test asked for one; the dialog is then recorded, not shown.
std::optional<bool> scripted_answer(const MessageDialogArgs& args) {
  DialogScript& script = dialog_script();
  const std::lock_guard lock(script.mutex);
  if (!script.answer) return std::nullopt;
  script.seen.push_back(Json{{"message", args.message},
                             {"title", args.title ? Json(*args.title) : Json(nullptr)},
                             {"kind", kind_name(args.kind)}});
  return script.answer;
}
#endif

class DialogPlugin final : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  void register_commands(CommandTable& table, App& app) override {
    table.add(CommandSpec{kMessageDialogCommand, message_dialog_arg_specs(),
                          AsyncBody{[&app](const Json& raw, const ReplyFn& reply) {
                            auto read = read_message_dialog_args(raw);
                            if (auto* problem = std::get_if<std::string>(&read)) {
                              reply(Response::failure(*problem));
                              return;
                            }
#ifdef MIRELO_TEST_HOOKS
                            if (auto answer = scripted_answer(std::get<MessageDialogArgs>(read))) {
                              reply(Response::success(*answer));
                              return;
                            }
#endif
                            app.run_on_main([args = std::get<MessageDialogArgs>(read), reply] {
                              show_message_dialog(args, reply);
                            });
                          }}});
  }
};

}  // namespace

#ifdef MIRELO_TEST_HOOKS
void script_message_dialogs(std::optional<bool> answer) {
  DialogScript& script = dialog_script();
  const std::lock_guard lock(script.mutex);
  script.answer = answer;
}

Json take_scripted_dialogs() {
  DialogScript& script = dialog_script();
  const std::lock_guard lock(script.mutex);
  Json seen = std::move(script.seen);
  script.seen = Json::array();
  return seen;
}
#endif

bool run_message_dialog(const MessageDialogArgs& args) {
  GtkWidget* dialog = new_message_dialog(args);
  // Our own reference: the widget stays valid to destroy even when something else destroyed it
  // while it ran.
  const std::unique_ptr<GtkWidget, void (*)(gpointer)> held(GTK_WIDGET(g_object_ref(dialog)),
                                                            &g_object_unref);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_OK;
}

std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace mirelo::framework

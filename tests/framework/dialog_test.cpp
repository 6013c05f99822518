// The message dialog's own layout: whatever text it is given, it stays a dialog a screen can
// hold. Needs a display (Xvfb in the test run).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/framework/message_dialog_widget.h"

namespace mirelo::framework {
namespace {

TEST(MessageDialog, LongWordsWrapInsteadOfWideningTheDialog) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  struct Case {
    const char* name;
    std::string message;
  };
  const Case cases[] = {
      {"one unbroken word", std::string(2000, 'x') + "…"},
      {"an address",
       "Couldn’t download version 1.2.0: https://updates.example/" + std::string(1500, 'a') + ".tar.gz."},
      {"words", "Release notes " + std::string(300, 'w') + " and more"},
  };
  for (const Case& c : cases) {
    MessageDialogArgs args;
    args.message = c.message;
    args.title = "Update Available";
    GtkWidget* dialog = new_message_dialog(args);
    const std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> destroy(dialog, &gtk_widget_destroy);
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(dialog, nullptr, &natural);
    EXPECT_LT(natural.width, 1000) << c.name;
    EXPECT_LT(natural.height, 2000) << c.name;
  }
}

}  // namespace
}  // namespace mirelo::framework

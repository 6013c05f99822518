// The window `main`: its size and limits, the web view on the app's scheme (or a development
// build's server) with the command channel's content manager, the navigation policy, and the
// close and focus events.

#include <string>

#include "platform/common/log.h"
#include "platform/framework/app_impl.h"
#include "platform/framework/dev_server_view.h"
#include "platform/framework/origin.h"

namespace mirelo::framework {

namespace {

// The view stays on the app's own origin (or a development build's server): other navigations
// and every new window are refused.
gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       const std::string& dev_origin) {
  // TRUE tells WebKit the decision has been made here, by use or ignore; FALSE leaves it to
  // WebKit's default handling. Response decisions take that last way, so the check covers where
  // the view goes, not what comes back.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request without an address is refused too, which is why the log line has its (none)
      // text.
      if (uri != nullptr && is_own_page(uri, dev_origin)) {
        webkit_policy_decision_use(decision);
      } else {
        platform::log_line("framework",
                           std::string("navigation refused: ") + (uri != nullptr ? uri : "(none)"));
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// The properties set here can only be given while the view is constructed, hence g_object_new. The
// result carries a floating reference, which the container it is added to takes over.
WebKitWebView* make_view(WebKitWebContext* context, WebKitUserContentManager* content,
                         const std::string& dev_origin, [[maybe_unused]] bool for_automation) {
  gpointer created =
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
#ifdef MIRELO_TEST_HOOKS
                   // WebKit hands a driver only views made for it from the start.
                   "is-controlled-by-automation", for_automation ? TRUE : FALSE,
#endif
                   nullptr);
  auto* view = WEBKIT_WEB_VIEW(created);
  // The origin lives in the application's configuration, which outlives the view.
  auto* origin = const_cast<std::string*>(&dev_origin);
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                     return decide_policy(decision, type, *static_cast<const std::string*>(data));
                   }),
                   origin);
  if (!dev_origin.empty()) say_when_dev_server_missing(view, dev_origin);
  // Answering null gives a page's window.open no view to open in. It works beside the new-window
  // refusal in decide_policy.
  g_signal_connect(
      view, "create",
      G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
      nullptr);
  return view;
}

}  // namespace

void App::Impl::start_dragging() const {
  // No window exists before create_window or after its destruction, and the GDK window appears
  // only once the widget is realized; a drag has nothing to move in either case.
  if (window == nullptr || gtk_widget_get_window(window) == nullptr) return;
  // The press that started the drag has just reached the page; the pointer is still where it was.
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void App::Impl::create_window() {
  // A second call leaves the present window alone. Once that one is destroyed, the handler below
  // has cleared the pointer and a new window can be made.
  if (window != nullptr) return;
  window = gtk_application_window_new(application.get());
  gtk_window_set_title(GTK_WINDOW(window), config.main_window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.main_window.width, config.main_window.height);
  GdkGeometry hints{};
  hints.min_width = config.main_window.min_width;
  hints.min_height = config.main_window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

  bool for_automation = false;
#ifdef MIRELO_TEST_HOOKS
  for_automation = options.automation;
#endif
  view = make_view(context(), channel->content(), config.dev_server, for_automation);
#ifdef MIRELO_TEST_HOOKS
  if (options.paint_mark) watch_first_paint();
#endif
  // From here the window owns the view and destroys it with itself; the member is a plain pointer,
  // so the destroy handler has to clear it.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect(
      window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        // The event carries a pointer to this local, so a listener must give its answer before
        // window_event returns. TRUE stops GTK from destroying the window; FALSE lets the close go
        // on.
        bool prevent = false;
        static_cast<Impl*>(data)->window_event({WindowEvent::Kind::CloseRequested, false, &prevent});
        return prevent ? TRUE : FALSE;
      }),
      this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* impl = static_cast<Impl*>(data);
                     impl->window = nullptr;
                     impl->view = nullptr;
                   }),
                   this);
  g_signal_connect(window, "focus-in-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<Impl*>(data)->window_event({WindowEvent::Kind::Focus, true, nullptr});
                     // FALSE passes the event on, so GTK's own focus handling still runs.
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window, "focus-out-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<Impl*>(data)->window_event({WindowEvent::Kind::Focus, false, nullptr});
                     return FALSE;
                   }),
                   this);

  // A page name of index.html loads kAppOrigin followed by /index.html; with a development server
  // its root is loaded and the page name is not used. The policy handler is already connected, so
  // this first load is checked as well.
  const std::string url = config.dev_server.empty() ? std::string(kAppOrigin) + "/" + config.main_window.url
                                                    : config.dev_server + "/";
  webkit_web_view_load_uri(view, url.c_str());
  gtk_widget_show_all(window);
}

}  // namespace mirelo::framework

#pragma once
// Owning handles for GLib/GIO objects, shared by every layer so each object type has one deleter.

#include <gio/gio.h>

#include <memory>

namespace mirelo::platform {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
struct GMainContextUnref {
  void operator()(GMainContext* p) const { g_main_context_unref(p); }
};
struct GMainLoopUnref {
  void operator()(GMainLoop* p) const { g_main_loop_unref(p); }
};
struct GSourceUnref {
  void operator()(GSource* p) const {
    g_source_destroy(p);
    g_source_unref(p);
  }
};
struct GVariantUnref {
  void operator()(GVariant* p) const { g_variant_unref(p); }
};
struct GErrorFree {
  void operator()(GError* p) const { g_error_free(p); }
};
struct GBytesUnref {
  void operator()(GBytes* p) const { g_bytes_unref(p); }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
struct GStrvFree {
  void operator()(gchar** p) const { g_strfreev(p); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using ContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;
using LoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;
using SourcePtr = std::unique_ptr<GSource, GSourceUnref>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;
// A string that GLib allocated and the caller must g_free.
using GCharPtr = std::unique_ptr<char, GFree>;
// A NULL-terminated list of strings that GLib allocated (an environment, an argument list).
using StrvPtr = std::unique_ptr<gchar*, GStrvFree>;

// Adopts a GError** out-parameter: `ErrorOut e; call(..., e.out()); if (e) ...`.
class ErrorOut {
 public:
  ErrorOut() = default;
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  ~ErrorOut() {
    if (raw_ != nullptr) g_error_free(raw_);
  }

  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ != nullptr ? raw_->message : ""; }

 private:
  GError* raw_ = nullptr;
};

}  // namespace mirelo::platform

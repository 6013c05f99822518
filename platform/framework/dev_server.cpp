/*
 * Decides whether the page comes from the development server, and writes the page and log line for
 * when that server does not answer. The flags fixed at compile time are weighed against the
 * environment in dev_server_origin; an empty result means the server is not used. The two
 * missing-server functions only build text and leave showing or logging it to their caller.
 */
#include "platform/framework/dev_server.h"

#include "platform/common/log.h"

namespace mirelo::framework {

namespace {

constexpr std::string_view kSwitch = "MIRELO_DEV_SERVER";

// The origin is ours, but the page is HTML all the same.
std::string escaped(std::string_view text) {
  // One pass over the input, so an ampersand written by a replacement is not escaped again: a&b<c
  // gives a&amp;b&lt;c.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

DevServerBuild dev_server_build() {
  DevServerBuild build;
#ifdef MIRELO_DEV_SERVER_BUILD
  build.allowed = true;
#endif
#ifdef MIRELO_DEV_SERVER_ALWAYS
  build.always = true;
#endif
  return build;
}

std::string dev_server_origin(const DevServerBuild& build, const platform::EnvLookup& env) {
  // Only the exact value "1" counts; "true" or "yes" is the same as not asking.
  const bool asked = env(std::string(kSwitch).c_str()) == "1";
  if (!build.allowed) {
    if (asked) {
      platform::log_line(
          "framework",
          "MIRELO_DEV_SERVER=1 ignored: only a Debug build without the test hooks loads the UI "
          "from the development server");
    }
    return {};
  }
  // Reached only in a build that allows the server, so always has no effect without allowed.
  if (!asked && !build.always) return {};
  platform::log_line("framework", "development build: the UI comes from the development server at " +
                                      std::string(kDevServerOrigin) + "/");
  return std::string(kDevServerOrigin);
}

std::string dev_server_missing_page(std::string_view origin, bool english) {
  // Escaped once here, because the address lands both in the text and in a double-quoted href. The
  // body below mixes it with markup of its own and is therefore inserted as it is.
  const std::string address = escaped(origin);
  const std::string lang = english ? "en" : "zh-CN";
  const std::string title = english ? "The development server isn’t running" : "开发服务器没有运行";
  const std::string body =
      english ? "Nothing answers at " + address +
                    ", so this development build has no user interface to show. Start the server in the "
                    "project’s <code>web</code> folder with <code>npx vite</code>, then try again."
              : address +
                    " 没有应答，所以这个开发版没有界面可显示。请在项目的 <code>web</code> 文件夹里用 "
                    "<code>npx vite</code> 启动开发服务器，然后重试。";
  const std::string retry = english ? "Try again" : "重试";
  return "<!doctype html><html lang=\"" + lang +
         "\"><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
         "'unsafe-inline'\">"
         "<title>" +
         title +
         "</title><style>body{font:15px system-ui,sans-serif;margin:48px;line-height:1.5}"
         "code{font-family:monospace}</style></head><body><h1>" +
         title + "</h1><p>" + body + "</p><p><a href=\"" + address + "/\">" + retry +
         "</a></p></body></html>";
}

std::string dev_server_missing_log(std::string_view origin, std::string_view error) {
  return "the development server at " + std::string(origin) + "/ does not answer (" + std::string(error) +
         "); start it with `cd web && npx vite`";
}

}  // namespace mirelo::framework

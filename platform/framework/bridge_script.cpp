#include "platform/framework/bridge_script.h"

namespace mirelo::framework {

// The channel is captured once, before any page script runs, so the page cannot swap it out.
// Replies are JSON texts; an error is rejected with the text itself, as native errors are texts.
const std::string_view kBridgeScript = R"JS((function () {
  "use strict";
  if (window.__MIRELO__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers ? handlers.mirelo : undefined;
  var post = channel ? channel.postMessage.bind(channel) : undefined;
  var listeners = new Map();
  var nextId = 1;
  function readReply(text) {
    var reply;
    try { reply = JSON.parse(text); } catch (e) { throw "malformed reply: " + String(text); }
    if (reply && reply.ok === true) return reply.value;
    if (reply && typeof reply.error === "string") throw reply.error;
    throw "malformed reply: " + String(text);
  }
  function invoke(cmd, args) {
    if (!post) return Promise.reject("command bridge unavailable");
    var text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject("invalid args for command " + String(cmd) + ": " + String(e));
    }
    return post(text).then(readReply, function (e) {
      throw e && typeof e.message === "string" ? e.message : String(e);
    });
  }
  function listen(event, handler) {
    var id = nextId++;
    listeners.set(id, { event: String(event), handler: handler });
    return id;
  }
  function unlisten(id) { listeners.delete(id); }
  function __emit(event, payloadText) {
    var payload = JSON.parse(payloadText);
    Array.from(listeners.values()).forEach(function (entry) {
      if (entry.event !== event) return;
      try { entry.handler(payload); } catch (e) { console.error("[event]", event, e); }
    });
  }
  // A press on an element marked as a drag region (not on anything inside it) moves the window;
  // a double press maximises it or gives it back its size.
  if (typeof window.addEventListener === "function") window.addEventListener("mousedown", function (e) {
    var target = e.target;
    if (e.button !== 0 || !target || !target.hasAttribute || !target.hasAttribute("data-drag-region")) return;
    e.preventDefault();
    invoke(e.detail === 2 ? "plugin:window|toggle_maximize" : "plugin:window|start_dragging", {})
      .catch(function () {});
  }, true);
  Object.defineProperty(window, "__MIRELO__", {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, __emit: __emit }),
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";

}  // namespace mirelo::framework

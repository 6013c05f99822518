#include "platform/framework/bridge_script.h"

#include <string>

#include "platform/framework/bulk_lane.h"

namespace mirelo::framework {

namespace {

constexpr std::string_view kTokenMark = "@TOKEN@";
constexpr std::string_view kPathMark = "@BULK_PATH@";
constexpr std::string_view kPieceMark = "@PIECE_BYTES@";

// The channel is captured once, before any page script runs, so the page cannot swap it out.
// Replies are JSON texts; an error is rejected with the text itself, as native errors are texts.
//
// invoke(cmd, args, bulk): with `bulk` undefined the call is a script message. With `bulk` a key
// of `args`, that text (or its UTF-8 bytes, as a Uint8Array) goes as the body of a request to
// the app's own scheme and the rest as the envelope; with `bulk` null the call has no text but its answer may
// be one. Either way the answer comes back as the bytes it is (a text, a JSON text, or the usual reply). A
// page shown from any other origin has no bulk lane and sends the same call as a message.
// A text larger than a piece goes as its UTF-8 bytes in pieces, one request after the other, each
// with the envelope; the last one's answer is the call's. A string is encoded as fetch would
// encode it (a lone surrogate becomes U+FFFD), so the host receives the same bytes either way.
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (window.__MIRELO__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers ? handlers.mirelo : undefined;
  var post = channel ? channel.postMessage.bind(channel) : undefined;
  var fetchFn = typeof window.fetch === "function" ? window.fetch.bind(window) : undefined;
  var bulkLane = !!(fetchFn && post && window.location && window.location.protocol === "mirelo:");
  var bulkUrl = "mirelo://localhost@BULK_PATH@";
  var token = "@TOKEN@";
  var pieceBytes = @PIECE_BYTES@;
  var transferPrefix = "t" + Math.random().toString(36).slice(2);
  var nextTransfer = 1;
  var listeners = new Map();
  var nextId = 1;
  function readReply(text) {
    var reply;
    try { reply = JSON.parse(text); } catch (e) { throw "malformed reply: " + String(text); }
    if (reply && reply.ok === true) return reply.value;
    if (reply && typeof reply.error === "string") throw reply.error;
    throw "malformed reply: " + String(text);
  }
  function asText(e) { return e && typeof e.message === "string" ? e.message : String(e); }
  function readBulk(response) {
    var kind = response.headers.get("X-Mirelo-Reply");
    return response.text().then(function (text) {
      if (kind === "text") return text;
      if (kind === "json") {
        try { return JSON.parse(text); } catch (e) { throw "malformed reply: " + text.slice(0, 200); }
      }
      return readReply(text);
    });
  }
  function postBody(headers, body) {
    return fetchFn(bulkUrl, { method: "POST", headers: headers, body: body, cache: "no-store" }).then(readBulk);
  }
  // fetch takes its own copy of the headers, so each piece only changes its place in them.
  function sendPieces(headers, bytes) {
    var count = Math.ceil(bytes.length / pieceBytes);
    headers["X-Mirelo-Transfer"] = transferPrefix + "-" + nextTransfer++;
    function send(index) {
      headers["X-Mirelo-Piece"] = index + "/" + count;
      var piece = bytes.subarray(index * pieceBytes, Math.min(bytes.length, (index + 1) * pieceBytes));
      return postBody(headers, piece).then(function (value) {
        return index + 1 === count ? value : send(index + 1);
      });
    }
    return send(0);
  }
  function isBulkBody(value) { return typeof value === "string" || value instanceof Uint8Array; }
  function invokeBulk(cmd, args, bulk) {
    var rest = args;
    var body;
    if (bulk !== null) {
      if (args === null || typeof args !== "object" || !isBulkBody(args[bulk])) {
        return Promise.reject("invalid args for command " + String(cmd) + ": " + String(bulk) + " must be a string or UTF-8 bytes");
      }
      body = args[bulk];
      rest = {};
      Object.keys(args).forEach(function (key) { if (key !== bulk) rest[key] = args[key]; });
    }
    var envelope;
    try {
      envelope = JSON.stringify({ cmd: String(cmd), args: rest, bulk: bulk === null ? undefined : String(bulk) });
    } catch (e) {
      return Promise.reject("invalid args for command " + String(cmd) + ": " + String(e));
    }
    var headers = { "X-Mirelo-Invoke": encodeURIComponent(envelope), "X-Mirelo-Channel": token };
    if (typeof body === "string" && body.length * 3 > pieceBytes) body = new TextEncoder().encode(body);
    if (body instanceof Uint8Array) headers["X-Mirelo-Length"] = String(body.length);
    var inPieces = body instanceof Uint8Array && body.length > pieceBytes;
    var sent = inPieces ? sendPieces(headers, body) : postBody(headers, body);
    return sent.catch(function (e) { throw typeof e === "string" ? e : asText(e); });
  }
  function invoke(cmd, args, bulk) {
    if (args === undefined) args = {};
    if (bulk !== undefined && bulkLane) return invokeBulk(cmd, args, bulk);
    if (!post) return Promise.reject("command bridge unavailable");
    if (typeof bulk === "string" && args !== null && typeof args === "object" && args[bulk] instanceof Uint8Array) {
      // A message carries texts: bytes go as the text they encode.
      var decoded = {};
      Object.keys(args).forEach(function (key) { decoded[key] = args[key]; });
      decoded[bulk] = new TextDecoder().decode(args[bulk]);
      args = decoded;
    }
    var text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args });
    } catch (e) {
      return Promise.reject("invalid args for command " + String(cmd) + ": " + String(e));
    }
    return post(text).then(readReply, function (e) { throw asText(e); });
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

void replace_mark(std::string& text, std::string_view mark, std::string_view with) {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), with);
}

}  // namespace

std::string bridge_script(std::string_view token) {
  std::string script(kScript);
  replace_mark(script, kPathMark, kBulkPath);
  replace_mark(script, kPieceMark, std::to_string(kBulkPieceBytes));
  replace_mark(script, kTokenMark, token);
  return script;
}

}  // namespace mirelo::framework

// A CouchDB-compatible server for the sync tests: in-memory databases on 127.0.0.1, a free port
// printed as the first line of standard output. Faults are armed through POST /_mirelo_fault
// with {"path": <regular expression>, "mode": ..., "count": n} and hit the next n matching
// requests: "status" answers {"error"} with the given "status"; "html" answers an HTML page;
// "truncated" answers cut-off JSON; "stall" never answers; "drop" closes the connection after the
// request has reached the database; "endless" streams a changes page that never ends; "json"
// answers the given "body" with the given "status"; "conflict" answers a _bulk_docs with a
// conflict for every document. POST /_mirelo_fault/clear disarms everything. GET
// /_mirelo_requests answers {"count"}: the requests served since the start or since POST
// /_mirelo_requests/reset. With MIRELO_SYNC_AUTH=user:password every other request needs that
// basic login, else 401.
"use strict";
const http = require("http");
const PouchDB = require("pouchdb-core")
  .plugin(require("pouchdb-adapter-memory"))
  .plugin(require("pouchdb-mapreduce"));
const expressPouchDB = require("express-pouchdb");

const MemoryPouch = PouchDB.defaults({ adapter: "memory" });
const app = expressPouchDB(MemoryPouch, { mode: "minimumForPouchDB", inMemoryConfig: true, logPath: "/dev/null" });
const auth = process.env.MIRELO_SYNC_AUTH || "";
let faults = [];
let requests = 0;
const stalled = new Set();

function readBody(req) {
  return new Promise((resolve) => {
    const parts = [];
    req.on("data", (c) => parts.push(c));
    req.on("end", () => resolve(Buffer.concat(parts).toString("utf8")));
  });
}

function takeFault(req) {
  const i = faults.findIndex((f) => new RegExp(f.path).test(req.method + " " + req.url));
  if (i < 0) return null;
  const f = faults[i];
  if (--f.count <= 0) faults.splice(i, 1);
  return f;
}

const server = http.createServer(async (req, res) => {
  if (req.url.startsWith("/_mirelo_fault")) {
    const body = await readBody(req);
    if (req.url === "/_mirelo_fault/clear") {
      faults = [];
    } else {
      const f = JSON.parse(body);
      faults.push({ path: f.path, mode: f.mode, status: f.status || 500, count: f.count || 1, body: f.body || "" });
    }
    res.writeHead(200, { "Content-Type": "application/json" });
    return res.end('{"ok":true}');
  }
  if (req.url.startsWith("/_mirelo_requests")) {
    if (req.url === "/_mirelo_requests/reset") requests = 0;
    res.writeHead(200, { "Content-Type": "application/json" });
    return res.end(JSON.stringify({ count: requests }));
  }
  requests++;
  if (auth) {
    const given = Buffer.from((req.headers.authorization || "").replace(/^Basic /, ""), "base64").toString();
    if (given !== auth) {
      res.writeHead(401, { "Content-Type": "application/json" });
      return res.end('{"error":"unauthorized","reason":"Name or password is incorrect."}');
    }
  }
  const fault = takeFault(req);
  if (fault) {
    switch (fault.mode) {
      case "status":
        res.writeHead(fault.status, { "Content-Type": "application/json" });
        return res.end(JSON.stringify({ error: "fault", reason: "armed fault " + fault.status }));
      case "html":
        res.writeHead(200, { "Content-Type": "text/html" });
        return res.end("<html><body>Gateway login</body></html>");
      case "json":
        res.writeHead(fault.status, { "Content-Type": "application/json" });
        return res.end(fault.body);
      case "conflict": {
        let docs = [];
        try {
          docs = JSON.parse(await readBody(req)).docs || [];
        } catch {
          docs = [];
        }
        res.writeHead(201, { "Content-Type": "application/json" });
        return res.end(JSON.stringify(docs.map((d) => ({ id: d._id, error: "conflict", reason: "Document update conflict" }))));
      }
      case "truncated":
        res.writeHead(200, { "Content-Type": "application/json" });
        return res.end('{"results":[{"seq":"1","id":"task:a","changes":[{"rev":"1-a"}],"doc":{"_id":');
      case "stall":
        stalled.add(res);
        return;
      case "endless": {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.write('{"results":[');
        let n = 0;
        const timer = setInterval(() => {
          const row = { seq: String(++n), id: "junk:" + n, changes: [{ rev: "1-x" }] };
          res.write((n > 1 ? "," : "") + JSON.stringify(row) + " ".repeat(60000));
        }, 1);
        res.on("close", () => clearInterval(timer));
        return;
      }
      case "drop": {
        // The request reaches the database, then the answer is lost.
        const end = res.end.bind(res);
        res.end = () => {
          req.socket.destroy();
          return res;
        };
        res.writeHead = () => res;
        res.write = () => true;
        res.on("close", () => void end);
        break;
      }
      default:
        break;
    }
  }
  if (req.method === "PUT" && /^\/[a-z][^/?]*\/?$/.test(req.url)) {
    // express-pouchdb records a new database in its list a moment after answering; until then
    // other requests would see it missing, which a real server never does.
    const end = res.end.bind(res);
    res.end = (...args) => {
      setTimeout(() => end(...args), 150);
      return res;
    };
  }
  app(req, res);
});

server.listen(0, "127.0.0.1", () => {
  process.stdout.write(server.address().port + "\n");
});
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();

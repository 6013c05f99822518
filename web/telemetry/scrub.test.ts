import { describe, expect, it } from "vitest";
import { keepBreadcrumb, maskPersonal, scrubBreadcrumbData, scrubReport } from "./scrub";

describe("maskPersonal", () => {
  it.each([
    ["mail al.b+x@mail.example.com now", "mail <email> now"],
    ["call 13812345678", "call <phone>"],
    ["call +86 13812345678 or +86-13812345678", "call <phone> or <phone>"],
    ["+44 20 7946 0958 is international", "<phone> is international"],
    // Twelve digits, or glued to a letter: not a mobile number.
    ["id 138123456789", "id 138123456789"],
    ["code a13812345678", "code a13812345678"],
    ["/Users/anna/Library/x.js and /home/bob/app", "/Users/<user>/Library/x.js and /home/<user>/app"],
    ["'/home/bob' \"/Users/anna\"", "'/home/<user>' \"/Users/<user>\""],
    ["nothing personal", "nothing personal"],
  ])("%s", (text, expected) => {
    expect(maskPersonal(text)).toBe(expected);
  });
});

describe("breadcrumbs", () => {
  it("keeps only the url without its query, the status, the method and the route", () => {
    expect(
      scrubBreadcrumbData({
        method: "POST",
        url: "https://x.example/a?email=al@example.com",
        status_code: 500,
        body: "secret",
        from: "/home/bob/a",
        to: { path: 1 },
      }),
    ).toEqual({ url: "https://x.example/a", status_code: 500, method: "POST", from: "/home/<user>/a" });
    expect(Object.keys(scrubBreadcrumbData({ method: "GET", url: "u", status_code: 1 }))).toEqual(["url", "status_code", "method"]);
  });

  it.each([
    [{ category: "console" }, false],
    [{ category: "ui.click" }, false],
    [{ category: "ui.input" }, false],
    [{ category: "fetch" }, true],
    [{ category: "navigation" }, true],
    [{}, true],
  ])("%o kept: %s", (crumb, kept) => {
    expect(keepBreadcrumb(crumb)).toBe(kept);
  });
});

describe("scrubReport", () => {
  it("removes user, request and machine records and masks every text it carries", () => {
    const event = {
      message: "failed for al@example.com",
      user: { id: "u", ip_address: "1.2.3.4" },
      request: { url: "app://x", headers: {} },
      server_name: "als-computer",
      exception: {
        values: [
          {
            value: "cannot read /Users/anna/a.txt, call 13812345678",
            stacktrace: { frames: [{ filename: "/home/bob/app.js", abs_path: "/home/bob/app.js", lineno: 3 }] },
          },
        ],
      },
      breadcrumbs: [
        { category: "console", message: "typed: Buy milk" },
        { category: "fetch", message: "to al@example.com", data: { url: "https://c.example/p?q=1", secret: "s" } },
      ],
      contexts: { device: { name: "Anna’s computer", family: "Desktop" } },
      extra: { note: "mail al@example.com", count: 2, ok: true, nested: { a: 1 }, missing: null },
    };
    expect(scrubReport(event)).toEqual({
      message: "failed for <email>",
      exception: {
        values: [
          {
            value: "cannot read /Users/<user>/a.txt, call <phone>",
            stacktrace: {
              frames: [{ filename: "/home/<user>/app.js", abs_path: "/home/<user>/app.js", lineno: 3 }],
            },
          },
        ],
      },
      breadcrumbs: [{ category: "fetch", message: "to <email>", data: { url: "https://c.example/p" } }],
      contexts: { device: { family: "Desktop" } },
      extra: { note: "mail <email>", count: 2, ok: true },
    });
  });
});

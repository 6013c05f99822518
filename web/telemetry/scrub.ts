// What is taken out of a web-view crash report before it leaves: the user, request and machine
// records, and e-mail addresses, phone numbers and user names in home-folder paths in every text
// the report carries.

const emailPattern = /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g;
// A mainland mobile number (optionally with a country prefix) not glued to a letter or digit
// before it nor to a digit after it; or an international number.
const phonePattern = /(?<![A-Za-z0-9])(?:\+\d{1,3}[ -]?)?1[3-9]\d{9}(?!\d)|\+\d[\d\s-]{7,14}\d/g;
const homeUserPattern = /\/(Users|home)\/[^/\s'"]+/g;

export function maskPersonal(text: string): string {
  return text
    .replace(emailPattern, "<email>")
    .replace(phonePattern, "<phone>")
    .replace(homeUserPattern, (_match, word: string) => `/${word}/<user>`);
}

const breadcrumbKeys = ["url", "status_code", "method", "from", "to"] as const;

export function scrubBreadcrumbData(data: Record<string, unknown>): Record<string, string | number> {
  const out: Record<string, string | number> = {};
  for (const key of breadcrumbKeys) {
    const value = data[key];
    if (typeof value === "string") {
      const query = value.indexOf("?");
      out[key] = maskPersonal(query === -1 ? value : value.slice(0, query));
    } else if (typeof value === "number") {
      out[key] = value;
    }
  }
  return out;
}

/** Console lines and interface clicks can quote what the user typed: never recorded. */
export function keepBreadcrumb(breadcrumb: { category?: unknown }): boolean {
  const category = typeof breadcrumb.category === "string" ? breadcrumb.category : "";
  return category !== "console" && !category.startsWith("ui.");
}

type Loose = Record<string, unknown>;

const isRecord = (value: unknown): value is Loose => typeof value === "object" && value !== null && !Array.isArray(value);

function maskField(record: Loose, key: string): void {
  if (typeof record[key] === "string") record[key] = maskPersonal(record[key]);
}

/** Edits the report in place and answers it. */
export function scrubReport<T extends object>(event: T): T {
  const e = event as Loose;
  delete e.user;
  delete e.request;
  delete e.server_name;
  maskField(e, "message");
  const exception = e.exception;
  if (isRecord(exception) && Array.isArray(exception.values)) {
    for (const value of exception.values) {
      if (!isRecord(value)) continue;
      maskField(value, "value");
      const frames = isRecord(value.stacktrace) ? value.stacktrace.frames : undefined;
      if (!Array.isArray(frames)) continue;
      for (const frame of frames) {
        if (!isRecord(frame)) continue;
        maskField(frame, "filename");
        maskField(frame, "abs_path");
      }
    }
  }
  if (Array.isArray(e.breadcrumbs)) {
    e.breadcrumbs = e.breadcrumbs
      .filter((b) => !(isRecord(b) && b.category === "console"))
      .map((b) => {
        if (!isRecord(b)) return b;
        maskField(b, "message");
        if (isRecord(b.data)) b.data = scrubBreadcrumbData(b.data);
        return b;
      });
  }
  const contexts = e.contexts;
  if (isRecord(contexts) && isRecord(contexts.device) && "name" in contexts.device) delete contexts.device.name;
  if (isRecord(e.extra)) {
    const extra: Loose = {};
    for (const [key, value] of Object.entries(e.extra)) {
      if (typeof value === "string") extra[key] = maskPersonal(value);
      else if (typeof value === "number" || typeof value === "boolean") extra[key] = value;
    }
    e.extra = extra;
  }
  return event;
}

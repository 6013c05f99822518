// The analytics collector of this build, fixed when the bundle is built (empty: none). The
// build passes them as VITE_MIRELO_ANALYTICS_ORIGIN and VITE_MIRELO_ANALYTICS_WEBSITE_ID.

interface BuildEnv {
  readonly VITE_MIRELO_ANALYTICS_ORIGIN?: string;
  readonly VITE_MIRELO_ANALYTICS_WEBSITE_ID?: string;
  /** The page where the latest version can be downloaded by hand (update failure dialogs). */
  readonly VITE_MIRELO_DOWNLOAD_PAGE?: string;
}

declare global {
  interface ImportMeta {
    readonly env: BuildEnv;
  }
}

export function analyticsEndpoint(): string {
  return (import.meta.env.VITE_MIRELO_ANALYTICS_ORIGIN ?? "").replace(/\/+$/, "");
}

export function analyticsWebsiteId(): string {
  return import.meta.env.VITE_MIRELO_ANALYTICS_WEBSITE_ID ?? "";
}

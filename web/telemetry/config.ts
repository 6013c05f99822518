// The native side's answer to telemetry_config, checked before use.

export interface TelemetryConfig {
  enabled: boolean;
  build_allows: boolean;
  user_enabled: boolean;
  dsn: string;
  release: string;
  environment: string;
  self_test?: boolean;
}

export interface TelemetryState {
  enabled: boolean;
  buildAllows: boolean;
  userEnabled: boolean;
  dsn: string;
  release: string;
  environment: string;
}

export function isTelemetryConfig(value: unknown): value is TelemetryConfig {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.enabled === "boolean" &&
    typeof v.build_allows === "boolean" &&
    typeof v.user_enabled === "boolean" &&
    typeof v.dsn === "string" &&
    typeof v.release === "string" &&
    typeof v.environment === "string"
  );
}

export function stateOf(config: TelemetryConfig): TelemetryState {
  return {
    enabled: config.enabled,
    buildAllows: config.build_allows,
    userEnabled: config.user_enabled,
    dsn: config.dsn,
    release: config.release,
    environment: config.environment,
  };
}

/** The state after the user's switch changed (the build's permission stays). */
export function withOptIn(state: TelemetryState, on: boolean): TelemetryState {
  return { ...state, userEnabled: on, enabled: on && state.buildAllows };
}

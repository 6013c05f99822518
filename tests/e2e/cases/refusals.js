// What the page may not call is refused with the framework's own texts; what it may call answers.
const api = window.__MIRELO__;
async function outcome(cmd, args) {
  try {
    return { value: await api.invoke(cmd, args) };
  } catch (e) {
    return { error: e, errorType: typeof e };
  }
}
return {
  unknown: await outcome("no_such_command", {}),
  ungrantedPlugin: await outcome("plugin:dialog|open", {}),
  illTyped: await outcome("store_write", { content: 42 }),
  missing: await outcome("store_save_aside", {}),
  version: await outcome("plugin:app|version", {}),
  updateSupported: await outcome("update_supported", { ignored: true }),
};

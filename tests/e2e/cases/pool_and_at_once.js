// An at-once command is answered while a pool command still waits; two pool commands both finish.
const api = window.__MIRELO__;
const finished = [];
const slow = api.invoke("test_sleep", { ms: 1500 }).then(() => finished.push("slow"));
const other = api.invoke("test_sleep", { ms: 1000 }).then(() => finished.push("other"));
const lang = await api.invoke("ui_lang", {});
const pendingWhenAnswered = finished.length === 0;
await Promise.all([slow, other]);
return { lang, pendingWhenAnswered, finished: finished.slice().sort() };

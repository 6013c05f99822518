// One round of a flood: 5,000 pool commands at once. Their replies come back from pool threads
// while the page keeps posting; the round answers how many were answered with a list.
const api = window.__MIRELO__;
const calls = [];
for (let i = 0; i < 5000; i += 1) calls.push(api.invoke("notif_pending", {}));
const outcomes = await Promise.allSettled(calls);
const lists = outcomes.filter((o) => o.status === "fulfilled" && Array.isArray(o.value)).length;
const failures = outcomes.filter((o) => o.status === "rejected").map((o) => String(o.reason));
return { lists, failures: failures.slice(0, 3) };

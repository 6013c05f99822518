// Waits until the list shows at least args[0] rows and the page has settled; answers the
// occurrence ids in display order.
const [wanted] = args;
const deadline = Date.now() + 10000;
let rows = [];
while (Date.now() < deadline) {
  rows = [...document.querySelectorAll(".row[data-occ]")];
  if (rows.length >= wanted && document.documentElement.lang !== "zh-CN") break;
  await new Promise((r) => setTimeout(r, 50));
}
if (rows.length < wanted) throw new Error(`only ${rows.length} rows appeared: ${document.body.innerText.slice(0, 400)}`);
await new Promise((r) => setTimeout(r, 400));
return rows.map((r) => r.dataset.occ);

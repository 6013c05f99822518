// Starts collecting the host's "menu" events in the page (answers at once).
window.__menuSeen = [];
window.__MIRELO__.listen("menu", (payload) => window.__menuSeen.push(payload));
return true;

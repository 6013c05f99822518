// Asks the host to search a place with spaces around it and characters that an address would
// otherwise read as its own; answers the command's value.
return await window.__MIRELO__.invoke("open_maps", { query: "  West Lake & Co #1 \n" });

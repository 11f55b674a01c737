// A module worker that fetches a photo and a tile, as the map's worker fetches tiles, or an
// outside address that must never be reached.
self.onmessage = async (m) => {
  const out = {};
  if (m.data.outsideUrl) {
    try {
      out.outside = (await fetch(m.data.outsideUrl)).status;
    } catch (e) { out.outside = "error " + String(e); }
    self.postMessage(out);
    return;
  }
  try {
    const photo = await fetch(m.data.photoUrl);
    out.photo = photo.status;
    out.photoType = photo.headers.get("Content-Type");
  } catch (e) { out.photo = "error " + String(e); }
  try {
    const tile = await fetch(m.data.tileUrl);
    out.tile = tile.status;
  } catch (e) { out.tile = "error " + String(e); }
  self.postMessage(out);
};

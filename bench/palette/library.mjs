// The palette's large library: a fixed pseudo-random set of songs, so that
// every run measures (and every test walks) the same one, and the way it is
// put into a control room's browser store.

const Words =
  "grâce amour seigneur gloire louange paix joie lumière chemin vie cœur esprit saint roi ciel terre feu eau pain croix sang nom force espoir foi chant peuple nations éternel fidèle merveilleux puissant tu es mon rocher refuge berger ami sauveur".split(
    " ",
  );

/** Songs of 6 slides of 4 lines each, the same for the same count. */
export function songLibrary(count) {
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const pick = (list) => list[Math.floor(random() * list.length)];
  const line = () => Array.from({ length: 5 + Math.floor(random() * 4) }, () => pick(Words)).join(" ");
  const now = Date.now();
  return Array.from({ length: count }, (_, n) => ({
    id: `bench-${n}`,
    kind: "song",
    title: `${pick(Words)} ${pick(Words)} ${pick(Words)}`.replace(/^./u, (c) => c.toUpperCase()),
    slides: Array.from({ length: 6 }, (_, s) => ({
      id: `bench-${n}-${s}`,
      kind: "song",
      section: s % 2 ? "chorus" : "verse",
      label: s % 2 ? "Refrain" : `Couplet ${s / 2 + 1}`,
      text: { lines: [line(), line(), line(), line()] },
    })),
    createdAt: now,
    updatedAt: now,
  }));
}

/**
 * Writes the items straight into the browser store of a control room that has
 * started once, beside the seeded demonstration items, and starts it again.
 */
export async function addToBrowserStore(page, items) {
  await page.evaluate(
    (items) =>
      new Promise((res, rej) => {
        const open = indexedDB.open("corvela");
        open.onerror = () => rej(open.error);
        open.onsuccess = () => {
          const tx = open.result.transaction("items", "readwrite");
          for (const item of items) tx.objectStore("items").put(item);
          tx.oncomplete = () => res(undefined);
          tx.onerror = () => rej(tx.error);
        };
      }),
    items,
  );
  await page.reload();
  await page.waitForSelector('[data-testid="control-room"]');
}

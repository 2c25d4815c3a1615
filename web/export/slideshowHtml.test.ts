import { describe, expect, it } from "vitest";
import type { Item, Slide } from "../content/model";
import { escapeHtml, itemSlideshowHtml } from "./slideshowHtml";

describe("escapeHtml", () => {
  it.each([
    ["a & b", "a &amp; b"],
    ["<b>gras</b>", "&lt;b&gt;gras&lt;/b&gt;"],
    ['il dit "oui"', "il dit &quot;oui&quot;"],
    ["l'apostrophe", "l'apostrophe"],
    ["&amp;", "&amp;amp;"],
  ])("%s", (text, escaped) => expect(escapeHtml(text)).toBe(escaped));
});

describe("itemSlideshowHtml", () => {
  const slides: Slide[] = [
    { id: "1", kind: "announcement", section: "announcement", label: 'Accueil "1"', title: "<i>Bienvenue</i>", text: { lines: ["Ligne <1>", "Ligne 2"] } },
    { id: "2", kind: "announcement", section: "announcement", label: "Sans titre", text: { lines: ["Seule"] } },
    {
      id: "3",
      kind: "scripture",
      section: "scripture",
      label: "Jean 3:16",
      text: { lines: ["Car Dieu", "a tant aimé"], reference: "Jean 3:16", version: "LSG" },
      secondary: { lines: ["For God", "so loved"], version: "KJV" },
    },
  ];
  const item: Item = { id: "i", kind: "announcement", title: "<script>x</script> & co", slides, createdAt: 0, updatedAt: 0 };
  const html = itemSlideshowHtml(item);

  it("is one self-contained document: no address to fetch anything from", () => {
    expect(html.startsWith('<!doctype html>\n<html lang="fr">\n<head>\n<meta charset="utf-8">')).toBe(true);
    expect(html).not.toMatch(/\b(src|href)=|url\(|@import/);
    expect(html).toContain("<title>&lt;script&gt;x&lt;/script&gt; &amp; co — Corvela</title>");
  });

  it("writes one section per slide, each on its own line, every text escaped", () => {
    const sections = html.split("\n").filter((line) => line.startsWith("<section"));
    expect(sections).toEqual([
      '<section data-label="Accueil &quot;1&quot;"><h2>&lt;i&gt;Bienvenue&lt;/i&gt;</h2><div class="l"><div>Ligne &lt;1&gt;</div><div>Ligne 2</div></div></section>',
      '<section data-label="Sans titre"><div class="l"><div>Seule</div></div></section>',
      '<section data-label="Jean 3:16"><p class="v">Car Dieu a tant aimé</p><p class="r">Jean 3:16 · LSG</p><p class="v2">For God so loved</p><p class="r">KJV</p></section>',
    ]);
    expect(html).toContain('<footer>&lt;script&gt;x&lt;/script&gt; &amp; co · <span id="n"></span> · ← → pour naviguer</footer>');
    // Only our own navigation script runs.
    expect(html.match(/<script>/g)).toHaveLength(1);
  });

  it("keeps the look's rules as written", () => {
    expect(html).toContain("section.on{display:flex}");
    expect(html).toContain("@keyframes f{from{opacity:0}to{opacity:1}}");
    expect(html).toContain(".v2{font-family:Georgia,serif;font-style:italic;opacity:.8;font-size:clamp(20px,3vw,52px);max-width:80vw}");
  });
});

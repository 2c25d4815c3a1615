// One item as a single HTML file that plays offline: one section per slide,
// shown one at a time, moved with the arrow keys or a click.
import type { Item, Slide } from "../content/model";

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

const StyleRules: readonly (readonly [string, string])[] = [
  ["html, body", "margin:0;height:100%;background:#0b0d12;color:#fff;font-family:system-ui,sans-serif;overflow:hidden"],
  [
    "body",
    "background:radial-gradient(60% 80% at 15% 10%,#5b3dff88,transparent 70%),radial-gradient(55% 70% at 85% 70%,#22d3ee55,transparent 70%),#070912",
  ],
  ["section", "position:absolute;inset:0;display:none;flex-direction:column;align-items:center;justify-content:center;padding:6vw;text-align:center;animation:f .5s ease"],
  ["section.on", "display:flex"],
  ["@keyframes f", "from{opacity:0}to{opacity:1}"],
  [".l", "font-size:clamp(28px,5vw,88px);font-weight:600;line-height:1.2;text-shadow:0 2px 20px #0008"],
  ["h2", "font-size:clamp(32px,6vw,110px);margin:0 0 3vw"],
  [".v", "font-family:Georgia,serif;font-size:clamp(24px,3.6vw,64px);line-height:1.35;max-width:80vw"],
  [".v2", "font-family:Georgia,serif;font-style:italic;opacity:.8;font-size:clamp(20px,3vw,52px);max-width:80vw"],
  [".r", "opacity:.75;font-size:clamp(14px,1.8vw,30px);letter-spacing:.04em"],
  ["footer", "position:fixed;bottom:16px;right:24px;font-size:12px;opacity:.45"],
];

// Plain ES5 so that any browser plays the file.
const NavigationScript = `(function(){
var s=document.querySelectorAll("section"),n=document.getElementById("n"),i=0;
function show(){for(var k=0;k<s.length;k++)s[k].classList.toggle("on",k===i);n.textContent=(i+1)+"/"+s.length;}
function go(d){var j=Math.max(0,Math.min(s.length-1,i+d));if(j!==i){i=j;show();}}
document.addEventListener("keydown",function(e){
if(e.key==="ArrowRight"||e.key===" "||e.key==="PageDown"){e.preventDefault();go(1);}
else if(e.key==="ArrowLeft"||e.key==="PageUp"){e.preventDefault();go(-1);}
});
document.addEventListener("click",function(){go(1);});
show();
})();`;

function sectionBody(slide: Slide): string {
  if (slide.kind === "scripture") {
    const { text, secondary } = slide;
    let body = `<p class="v">${escapeHtml(text.lines.join(" "))}</p><p class="r">${escapeHtml(text.reference ?? "")} · ${escapeHtml(text.version ?? "")}</p>`;
    if (secondary) body += `<p class="v2">${escapeHtml(secondary.lines.join(" "))}</p><p class="r">${escapeHtml(secondary.version ?? "")}</p>`;
    return body;
  }
  const heading = slide.title ? `<h2>${escapeHtml(slide.title)}</h2>` : "";
  return `${heading}<div class="l">${slide.text.lines.map((line) => `<div>${escapeHtml(line)}</div>`).join("")}</div>`;
}

export function itemSlideshowHtml(item: Item): string {
  const title = escapeHtml(item.title);
  const style = StyleRules.map(([selector, declarations]) => `${selector}{${declarations}}`).join("\n");
  const sections = item.slides.map((slide) => `<section data-label="${escapeHtml(slide.label)}">${sectionBody(slide)}</section>`);
  return [
    "<!doctype html>",
    '<html lang="fr">',
    "<head>",
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    `<title>${title} — Corvela</title>`,
    `<style>\n${style}\n</style>`,
    "</head>",
    "<body>",
    ...sections,
    `<footer>${title} · <span id="n"></span> · ← → pour naviguer</footer>`,
    `<script>\n${NavigationScript}\n</script>`,
    "</body>",
    "</html>",
    "",
  ].join("\n");
}

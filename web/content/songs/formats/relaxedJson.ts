// JSON as some programs write it: keys without quotes, raw line breaks and tabs
// inside strings, commas before a closing bracket. Made strict, then parsed.

const IDENTIFIER = /[A-Za-z_$][\w$]*/y;
const COLON = /\s*:/y;

export function parseRelaxedJson(text: string): unknown {
  let out = "";
  let i = 0;
  const length = text.length;
  while (i < length) {
    const c = text[i];
    if (c === '"') {
      let j = i + 1;
      let piece = '"';
      for (; j < length && text[j] !== '"'; j++) {
        const d = text[j];
        if (d === "\\") {
          piece += d + (text[j + 1] ?? "");
          j++;
        } else if (d === "\n") piece += "\\n";
        else if (d === "\r") piece += "";
        else if (d === "\t") piece += "\\t";
        else if (d < " ") piece += `\\u${d.charCodeAt(0).toString(16).padStart(4, "0")}`;
        else piece += d;
      }
      out += `${piece}"`;
      i = j + 1;
      continue;
    }
    if (c === ",") {
      // A comma before "}" or "]" is dropped.
      let j = i + 1;
      while (j < length && /\s/.test(text[j])) j++;
      if (text[j] === "}" || text[j] === "]") {
        i++;
        continue;
      }
    }
    IDENTIFIER.lastIndex = i;
    const word = IDENTIFIER.exec(text);
    if (word) {
      COLON.lastIndex = i + word[0].length;
      const after = COLON.test(text);
      const literal = word[0] === "true" || word[0] === "false" || word[0] === "null";
      out += after && !literal ? `"${word[0]}"` : word[0];
      i += word[0].length;
      continue;
    }
    out += c;
    i++;
  }
  return JSON.parse(out);
}

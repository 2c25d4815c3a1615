// sql.js as the page and the import worker start it: the wasm file comes from
// our own build (Vite's ?url), never from elsewhere.
import type { SqlJsStatic } from "sql.js";
import wasmUrl from "sql.js/dist/sql-wasm-browser.wasm?url";

export async function loadSqlInBrowser(): Promise<SqlJsStatic> {
  const { default: initSqlJs } = await import("sql.js");
  return initSqlJs({ locateFile: () => wasmUrl });
}

// Exposes the real Bible import to the browser test, which feeds it file texts.
import { importBible } from "../../content/bible/bibleImport";
import { countVerses } from "../../content/model";

declare global {
  interface Window {
    runImport: (fileName: string, text: string) => Promise<{ format: string; verses: number; sample: string } | { error: string }>;
  }
}

window.runImport = async (fileName, text) => {
  try {
    const { bible, format } = await importBible(fileName, text);
    // Chapters and verses count from position 0.
    const sample = bible.books.Ps?.[22]?.[0] ?? bible.books.John?.[2]?.[15] ?? "";
    return { format, verses: countVerses(bible), sample };
  } catch (error) {
    return { error: (error as Error).message };
  }
};

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { BibleVersion } from "../../content/model";
import { BibleInstallSection } from "./BibleInstallSection";
import { initialControlState, useControlStore } from "../store";

const lsg: BibleVersion = {
  code: "LSG",
  name: "Louis Segond 1910",
  lang: "fr",
  source: "Import Zefania XML",
  license: "Domaine public",
  books: { Gen: [Array.from({ length: 1234 }, (_, i) => `v${i}`)], John: [["a", "", "b"]] },
};
const kjv: BibleVersion = { code: "KJV", name: "King James Version", lang: "en", source: "Démonstration", books: { John: [["x"]] } };

const pristine = useControlStore.getState();

// jsdom's Blob has no arrayBuffer(), which browsers and their workers have.
Blob.prototype.arrayBuffer ??= function (this: Blob) {
  return new Promise<ArrayBuffer>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(this);
  });
};

function mount(bibles: BibleVersion[], addBible: (version: BibleVersion) => Promise<void> = async () => {}) {
  const calls = { addBible: vi.fn(addBible), removeBible: vi.fn(async () => {}), notify: vi.fn() };
  useControlStore.setState({ ...initialControlState(0), ready: true, bibles, ...calls });
  render(<BibleInstallSection />);
  return calls;
}

const field = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;
const choose = (...files: File[]) => act(async () => fireEvent.change(screen.getByTestId("bible-file"), { target: { files } }));
function jsonSyntaxWording(source: string): string {
  try {
    JSON.parse(source);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error("valid JSON");
}
const jsonFile = (name: string, text = '[{"book":43,"chapter":3,"verse":16,"text":"Car Dieu"}]') => new File([text], name);

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useControlStore.setState(pristine, true);
});

describe("installed versions", () => {
  it("lists each version with its badge, name and details, and deletes only when confirmed", () => {
    const calls = mount([kjv, lsg]);
    const rows = screen.getAllByTestId("bible-row");
    expect(rows.map((row) => row.dataset.code)).toEqual(["KJV", "LSG"]);
    const details = rows.map((row) => row.querySelector(".cr-bibles-details")?.textContent);
    expect(details).toEqual(["EN · 1 versets · Démonstration", `FR · 1${"\u202f"}236 versets · Import Zefania XML · Domaine public`]);
    expect(within(rows[1]).getByText("Louis Segond 1910")).toBeTruthy();

    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    const remove = screen.getByRole("button", { name: "Supprimer LSG" });
    fireEvent.click(remove);
    expect(calls.removeBible).not.toHaveBeenCalled();
    fireEvent.click(remove);
    expect(confirm.mock.calls).toEqual([["Supprimer LSG ?"], ["Supprimer LSG ?"]]);
    expect(calls.removeBible).toHaveBeenCalledWith("LSG");
  });

  it("offers the free versions and upper-cases and cuts the code while it is typed", () => {
    mount([]);
    expect(screen.getByText(/^JSON, XML \(Zefania, OSIS\), USFM\. Versions libres : LSG, DARBY, MARTIN, OST, KJV, WEB\. Pour Semeur/)).toBeTruthy();
    fireEvent.change(field("bible-code"), { target: { value: "lsg" } });
    expect(field("bible-code").value).toBe("LSG");
    fireEvent.change(field("bible-code"), { target: { value: "abcdefghijklmnop" } });
    expect(field("bible-code").value).toBe("ABCDEFGHIJKL");
    expect([...(screen.getByTestId("bible-lang") as HTMLSelectElement).options].map((option) => option.value)).toEqual(["fr", "en", "ln", "sw", "kg", "lu", "es", "pt", "de", "nl"]);
    expect((screen.getByTestId("bible-file") as HTMLInputElement).accept).toBe(".json,.xml,.osis,.usfm,.sfm,.txt,.zip");
  });
});

describe("import", () => {
  it("installs a file under the fields' values, tells what came in, then empties code and name", async () => {
    const calls = mount([]);
    fireEvent.change(field("bible-code"), { target: { value: "kjv" } });
    fireEvent.change(field("bible-name"), { target: { value: "King James" } });
    fireEvent.change(screen.getByTestId("bible-lang"), { target: { value: "en" } });
    await choose(jsonFile("kjv.json"));
    await waitFor(() => expect(calls.notify).toHaveBeenCalledWith("KJV importée (JSON) · 1 versets", "ok"));
    expect(calls.addBible.mock.calls[0][0]).toMatchObject({ code: "KJV", name: "King James", lang: "en", source: "Import JSON" });
    expect([field("bible-code").value, field("bible-name").value, (screen.getByTestId("bible-lang") as HTMLSelectElement).value]).toEqual(["", "", "en"]);
    expect(field("bible-file").value).toBe("");
    expect((screen.getByTestId("bible-choose") as HTMLButtonElement).disabled).toBe(false);
  });

  it("asks before replacing a version of the same code and, when declined, writes nothing and keeps the fields", async () => {
    const calls = mount([lsg]);
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.change(field("bible-code"), { target: { value: "lsg" } });
    await choose(jsonFile("x.json"));
    await waitFor(() => expect(confirm).toHaveBeenCalledWith("Une version LSG existe déjà. La remplacer ?"));
    expect(calls.addBible).not.toHaveBeenCalled();
    expect(calls.notify).not.toHaveBeenCalled();
    expect(field("bible-code").value).toBe("LSG");

    await choose(jsonFile("x.json"));
    await waitFor(() => expect(calls.addBible).toHaveBeenCalledTimes(1));
    expect(calls.addBible.mock.calls[0][0].code).toBe("LSG");
  });

  it.each([
    ["a JSON syntax error, in the parser's own words", jsonFile("a.json", "{oops"), async () => {}, `Import impossible : ${jsonSyntaxWording("{oops")}`],
    ["a file without verses", jsonFile("a.json", "[]"), async () => {}, "Import impossible : Aucun verset trouvé dans ce fichier."],
    ["a storage failure", jsonFile("a.json"), () => Promise.reject(new Error("quota")), "Import impossible : fichier illisible."],
  ])("warns on %s", async (_case, file, addBible, notice) => {
    const calls = mount([], addBible);
    await choose(file);
    await waitFor(() => expect(calls.notify).toHaveBeenCalledTimes(1));
    const [text, tone] = calls.notify.mock.calls[0];
    expect(text).toBe(notice);
    expect(tone).toBe("warn");
    expect(useControlStore.getState().bibles).toEqual([]);
  });

  it("takes several files, sets aside and names those that yield nothing, and lists them in the box", async () => {
    const calls = mount([]);
    const genesis = new File(["\\id GEN\n\\c 1\n\\v 1 Au commencement\n\\v 2 La terre"], "01-GEN.usfm");
    const john = new File(["\\id JHN\n\\c 3\n\\v 16 Car Dieu"], "43-JHN.usfm");
    const tobit = new File(["\\id TOB\n\\c 1\n\\v 1 Tobit"], "TOB.usfm");
    fireEvent.change(field("bible-code"), { target: { value: "web" } });
    await choose(genesis, tobit, john);
    await waitFor(() => expect(calls.notify).toHaveBeenCalledWith("WEB importée (USFM) · 3 versets · ignoré : TOB.usfm", "warn"));
    expect(calls.addBible).toHaveBeenCalledTimes(1);
    expect(Object.keys(calls.addBible.mock.calls[0][0].books)).toEqual(["Gen", "John"]);
    expect(screen.getByTestId("bible-skipped").textContent).toBe("1 fichier ignoréAucun verset trouvé dans ce fichier.TOB.usfm");

    await choose(jsonFile("a.json", "[]"), jsonFile("b.json", "{}"), jsonFile("c.json", "[]"), jsonFile("d.json", "[]"));
    await waitFor(() => expect(calls.notify).toHaveBeenCalledTimes(2));
    expect(calls.notify.mock.calls[1]).toEqual(["Import impossible : aucun verset trouvé (a.json, b.json, c.json et 1 autre).", "warn"]);
    expect(calls.addBible).toHaveBeenCalledTimes(1);
    // One line per reason.
    expect(within(screen.getByTestId("bible-skipped")).getAllByRole("listitem").map((item) => item.textContent)).toEqual([
      "Aucun verset trouvé dans ce fichier.a.json, c.json, d.json",
      "Structure JSON non reconnue.b.json",
    ]);
  });
});

import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { decodeText } from "./decode";
import { SongFormats, songFormatOf, type SongFileReading, type SongFormat } from "./songFormats";
import type { NeutralSong } from "./song";

const fixture = (name: string) => new Uint8Array(readFileSync(new URL(`./fixtures/${name}`, import.meta.url)));

const noSql = () => Promise.reject(new Error("no database here"));

/** Detects and reads one file as the import does. */
async function readFile(name: string, bytes: Uint8Array): Promise<{ format: SongFormat | undefined; songs: NeutralSong[] }> {
  const text = decodeText(bytes);
  const format = songFormatOf(name, text, bytes);
  if (!format) return { format, songs: [] };
  const file: SongFileReading = { name, bytes, text, companion: () => undefined, loadSql: noSql };
  return { format, songs: await SongFormats[format].read(file) };
}

const readText = (name: string, text: string) => readFile(name, new TextEncoder().encode(text));

/** Ids, lines and chords of every verse, in file order. */
const verseSummary = (song: NeutralSong) => song.verses.map((verse) => [verse.id, verse.type, verse.lines.length]);

describe("format recognition: content first, name second", () => {
  it.each([
    ["song.txt", '{"format": "corvela.item", "version": 1, "item": {}}', "corvela"],
    ["chant.json", "{Songs:[]}", "videopsalm"],
    ["noext", '<?xml version="1.0"?><song xmlns="http://openlyrics.info/namespace/2009/song"><lyrics/></song>', "openlyrics"],
    ["noext", "<?xml version='1.0'?><song><title>x</title><lyrics>[V1]\n a</lyrics></song>", "opensong"],
    ["renamed.txt", "{title: Hymne}\n[G]Gloire", "chordpro"],
    ["a.pro", "Gloire au Seigneur", "chordpro"],
    ["a.pro6", '<?xml version="1.0"?><RVPresentationDocument CCLISongTitle="x">', "propresenter"],
    ["a.txt", "#Title=Gloire\n---\nGloire", "songbeamer"],
    ["a.sng", "Gloire", "songbeamer"],
    ["a.txt", "Gloire\n\nCCLI Song # 1", "songselect"],
    ["a.txt", "Gloire à Dieu", "text"],
    ["a.usr", "[File]\nType=SongSelect Import File", "usr"],
    ["a.doc", "Gloire à Dieu", undefined],
  ])("%s holding %j is %s", (name, text, format) => {
    expect(songFormatOf(name, text, new TextEncoder().encode(text))).toBe(format);
  });
});

describe("OpenLyrics", () => {
  it("takes the first of two titles with lang, authors, book, chords and comments apart", async () => {
    const { songs } = await readFile("a-toi-la-gloire.xml", fixture("a-toi-la-gloire.xml"));
    expect(songs).toHaveLength(1);
    const [song] = songs;
    expect(song).toMatchObject({
      title: "À toi la gloire",
      authors: ["Edmond Budry", "Georg Friedrich Haendel"],
      copyright: "Domaine public",
      book: "À toi la gloire",
      number: "33",
      verseOrder: ["v1", "c", "v2", "c", "v3", "c"],
    });
    expect(verseSummary(song)).toEqual([
      ["v1", "verse", 7],
      ["c", "chorus", 3],
      ["v2", "verse", 8],
      ["v3", "verse", 8],
    ]);
    const [v1, chorus] = song.verses;
    expect(v1.lines[0]).toBe("À toi la gloire, Ô Ressuscité !");
    expect(v1.chords?.[0]).toBe("[D]À toi la gloire, [A7]Ô Ressusci[D]té !");
    expect(v1.chords?.[1]).toBe("À toi la victoire");
    // The comment is for the musicians, not a line of the chorus.
    expect(chorus.lines).toEqual(["À toi la gloire, Ô Ressuscité !", "À toi la victoire", "Pour l'éternité !"]);
    expect(chorus.chords).toBeUndefined();
  });

  it("keeps the verses of the first language of a song written in two", async () => {
    const verses = '<verse name="v1" lang="fr"><lines>Grâce</lines></verse><verse name="v1" lang="en"><lines>Grace</lines></verse><verse name="c" lang="fr"><lines>Gloire</lines></verse><verse name="c" lang="en"><lines>Glory</lines></verse>';
    const { songs } = await readText("x.xml", `<song xmlns="http://openlyrics.info/namespace/2009/song"><properties><titles><title>T</title></titles></properties><lyrics>${verses}</lyrics></song>`);
    expect(songs[0].verses.map((verse) => verse.lines[0])).toEqual(["Grâce", "Gloire"]);
  });

  it("reads lines given as <line> elements", async () => {
    const { songs } = await readText("x.xml", '<song xmlns="http://openlyrics.info/namespace/2009/song"><properties><titles><title>T</title></titles></properties><lyrics><verse name="v1"><lines><line>Grâce infinie</line><line>Qui me sauva</line></lines></verse></lyrics></song>');
    expect(songs[0].verses[0].lines).toEqual(["Grâce infinie", "Qui me sauva"]);
  });

  it("names verses by position when they have no name", async () => {
    const { songs } = await readText("x.xml", '<song xmlns="http://openlyrics.info/namespace/2009/song"><properties><titles><title>T</title></titles></properties><lyrics><verse><lines>a</lines></verse><verse><lines>b</lines></verse></lyrics></song>');
    expect(songs[0].verses.map((verse) => verse.id)).toEqual(["v1", "v2"]);
  });
});

describe("OpenSong", () => {
  it("reads numbered lines as verses, chord lines over their words, book and number", async () => {
    const { format, songs } = await readFile("amazing-grace", fixture("amazing-grace"));
    expect(format).toBe("opensong");
    const [song] = songs;
    expect(song).toMatchObject({ title: "Amazing Grace", authors: ["John Newton"], ccli: "22025", book: "JEM", number: "123", verseOrder: ["V1", "C", "V2", "C"] });
    expect(verseSummary(song)).toEqual([
      ["V1", "verse", 2],
      ["V2", "verse", 2],
      ["C", "chorus", 2],
    ]);
    expect(song.verses[0].chords).toEqual(["[G]Amazing grace! [G7]How sweet the [C]sound", "[G]That saved a wretch like [D]me!"]);
    // A chord line serves the same line of every numbered verse under it.
    expect(song.verses[1].chords).toEqual(["[G]'Twas grace tha[G7]t taught my he[C]art to fear,", "[G]And grace my fears reliev[D]ed;"]);
    expect(song.verses[2].chords?.[0]).toBe("[G]I once was lost, but now am found;");
  });
});

describe("ChordPro", () => {
  it("reads directives, environments, comment headers and {chorus} as a repeat", async () => {
    const { songs } = await readFile("holy-holy-holy.cho", fixture("holy-holy-holy.cho"));
    const [song] = songs;
    expect(song).toMatchObject({ title: "Holy, Holy, Holy", authors: ["Reginald Heber"], copyright: "Public Domain", ccli: "1156", key: "D" });
    expect(verseSummary(song)).toEqual([
      ["v1", "verse", 2],
      ["c", "chorus", 2],
      ["v2", "verse", 2],
    ]);
    expect(song.verseOrder).toEqual(["v1", "c", "v2", "c"]);
    expect(song.verses[0].lines[0]).toBe("Holy, holy, holy! Lord God Almighty!");
    expect(song.verses[0].chords?.[0]).toBe("[D]Holy, holy, [Bm]holy! [G]Lord God Al[D]mighty!");
    expect(song.verses[2].chords).toBeUndefined();
  });

  it.each([
    ["{t:Court}\nA", "Court"],
    ["{ title : Espacé }\nA", "Espacé"],
    ["{title: Premier}\n{title: Second}\nA", "Premier"],
  ])("title of %j", async (text, title) => {
    expect((await readText("a.cho", text)).songs[0].title).toBe(title);
  });
});

describe("SongSelect", () => {
  it("reads the text file's sections and its CCLI lines, which are not lyrics", async () => {
    const { format, songs } = await readFile("amazing-grace-songselect.txt", fixture("amazing-grace-songselect.txt"));
    expect(format).toBe("songselect");
    const [song] = songs;
    expect(song).toMatchObject({ title: "Amazing Grace", ccli: "22025", authors: ["John Newton", "Edwin Othello Excell"], copyright: "Public Domain" });
    expect(verseSummary(song)).toEqual([
      ["v1", "verse", 2],
      ["c", "chorus", 2],
      ["v2", "verse", 2],
    ]);
    expect(song.verses.flatMap((verse) => verse.lines).join(" ")).not.toMatch(/CCLI|SongSelect/);
  });

  it("reads a .usr file's fields and words", async () => {
    const { format, songs } = await readFile("amazing-grace.usr", fixture("amazing-grace.usr"));
    expect(format).toBe("usr");
    expect(songs[0]).toMatchObject({ title: "Amazing Grace", ccli: "22025", authors: ["John Newton", "Edwin Othello Excell"] });
    expect(verseSummary(songs[0])).toEqual([
      ["v1", "verse", 2],
      ["c", "chorus", 2],
      ["v2", "verse", 2],
    ]);
    expect(songs[0].verses[1].lines).toEqual(["I once was lost, but now am found;", "Was blind, but now I see."]);
  });
});

describe("VideoPsalm", () => {
  it("reads every song of a book with unquoted keys, raw line breaks and trailing commas", async () => {
    const { format, songs } = await readFile("cantiques.json", fixture("cantiques.json"));
    expect(format).toBe("videopsalm");
    expect(songs.map((song) => [song.title, song.book, song.number, song.authors])).toEqual([
      ["Amazing Grace", "Cantiques anciens", "12", ["John Newton"]],
      ["À toi la gloire", "Cantiques anciens", "33", ["Edmond Budry"]],
    ]);
    expect(songs[0].verses.map((verse) => verse.lines)).toEqual([
      ["Amazing grace! How sweet the sound", "That saved a wretch like me!"],
      ["'Twas grace that taught my heart to fear,", "And grace my fears relieved;"],
    ]);
  });

  it("keeps quotes, escapes and colons inside strings", async () => {
    const { songs } = await readText("b.json", '{Songs:[{Text:"Il a dit : \\"Viens\\"",Verses:[{Text:"a:b\tc"}]}]}');
    expect(songs[0].title).toBe('Il a dit : "Viens"');
    expect(songs[0].verses[0].lines).toEqual(["a:b\tc"]);
  });
});

describe("SongBeamer", () => {
  it("reads a Windows-1252 file: header, named verses, slides of one verse, a repeated chorus", async () => {
    const { songs } = await readFile("grand-dieu.sng", fixture("grand-dieu.sng"));
    const [song] = songs;
    expect(song).toMatchObject({ title: "Grand Dieu, nous te bénissons", authors: ["Ignaz Franz"], book: "Arc-en-Ciel", number: "45", copyright: "Domaine public" });
    expect(verseSummary(song)).toEqual([
      ["v1", "verse", 4],
      ["c", "chorus", 2],
    ]);
    expect(song.verses[0].lines[2]).toBe("Éternel, nous t'exaltons,");
    expect(song.verseOrder).toEqual(["v1", "c", "c"]);
  });
});

describe("ProPresenter", () => {
  const rtf = (lines: string[]) => btoa(`{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0 Arial;}{\\colortbl;\\red255\\green255\\blue255;}\\f0 ${lines.join("\\par ")}}`);
  const cases: [string, string][] = [
    [
      "pro5",
      `<RVPresentationDocument CCLISongTitle="Amazing Grace" CCLIArtistCredits="John Newton" CCLISongNumber="22025"><groups>
        <RVSlideGrouping name="Verse 1"><slides><RVDisplaySlide><displayElements><RVTextElement RTFData="${rtf(["Amazing grace! How sweet the sound", "That saved a wretch like me!"])}"/></displayElements></RVDisplaySlide>
        <RVDisplaySlide><displayElements><RVTextElement RTFData="${rtf(["I once was lost, but now am found;"])}"/></displayElements></RVDisplaySlide></slides></RVSlideGrouping>
        <RVSlideGrouping name="Chorus"><slides><RVDisplaySlide><displayElements><RVTextElement RTFData="${rtf(["Gr\\'e2ce infinie"])}"/></displayElements></RVDisplaySlide></slides></RVSlideGrouping>
      </groups></RVPresentationDocument>`,
    ],
    [
      "pro6",
      `<RVPresentationDocument CCLISongTitle="Amazing Grace" CCLIArtistCredits="John Newton" CCLISongNumber="22025"><array rvXMLIvarName="groups">
        <RVSlideGrouping name="Verse 1"><array rvXMLIvarName="slides"><RVDisplaySlide><array rvXMLIvarName="displayElements"><RVTextElement><NSString rvXMLIvarName="PlainText">ignored</NSString><NSString rvXMLIvarName="RTFData">${rtf(["Amazing grace! How sweet the sound", "That saved a wretch like me!"])}</NSString></RVTextElement></array></RVDisplaySlide>
        <RVDisplaySlide><array rvXMLIvarName="displayElements"><RVTextElement><NSString rvXMLIvarName="RTFData">${rtf(["I once was lost, but now am found;"])}</NSString></RVTextElement></array></RVDisplaySlide></array></RVSlideGrouping>
        <RVSlideGrouping name="Chorus"><array rvXMLIvarName="slides"><RVDisplaySlide><array rvXMLIvarName="displayElements"><RVTextElement><NSString rvXMLIvarName="RTFData">${rtf(["Gr\\u226?ce infinie"])}</NSString></RVTextElement></array></RVDisplaySlide></array></RVSlideGrouping>
      </array></RVPresentationDocument>`,
    ],
  ];
  it.each(cases)("reads a .%s document's groups, slides and RTF words", async (ending, xml) => {
    const { format, songs } = await readText(`amazing.${ending}`, `<?xml version="1.0"?>\n${xml}`);
    expect(format).toBe("propresenter");
    expect(songs[0]).toMatchObject({ title: "Amazing Grace", authors: ["John Newton"], ccli: "22025" });
    expect(songs[0].verses.map((verse) => [verse.id, verse.lines])).toEqual([
      ["v1", ["Amazing grace! How sweet the sound", "That saved a wretch like me!", "I once was lost, but now am found;"]],
      ["c", ["Grâce infinie"]],
    ]);
  });
});

describe("plain text and our own export", () => {
  it("titles a text file by its name and cuts it as pasted lyrics", async () => {
    const { songs } = await readText("03 - Grâce infinie.txt", "Couplet 1\nGrâce infinie\nQui me sauva\n\nRefrain\nGloire\n\nCouplet 2\nJe fus perdu\n\nRefrain");
    expect(songs[0].title).toBe("Grâce infinie");
    expect(verseSummary(songs[0])).toEqual([
      ["v1", "verse", 2],
      ["c", "chorus", 1],
      ["v2", "verse", 1],
    ]);
    expect(songs[0].verseOrder).toEqual(["v1", "c", "v2", "c"]);
  });

  it("reads our exported item back: pieces of a verse joined, a chorus sung again, chords kept", async () => {
    const slide = (label: string, section: string, lines: string[], chords?: string[]) => ({ id: label, kind: "song", section, label, text: { lines }, chords });
    const item = {
      id: "x",
      kind: "song",
      title: "À toi la gloire",
      song: { authors: ["Edmond Budry"], book: "JEM", number: "123" },
      slides: [
        slide("Couplet 1 (1/2)", "verse", ["a", "b", "c", "d"], ["[D]a", "b", "c", "d"]),
        slide("Couplet 1 (2/2)", "verse", ["e", "f"]),
        slide("Refrain", "chorus", ["g"]),
        slide("Couplet 2", "verse", ["h"]),
        slide("Refrain", "chorus", ["g"]),
      ],
      createdAt: 0,
      updatedAt: 0,
    };
    const { format, songs } = await readText("a.json", JSON.stringify({ format: "corvela.item", version: 1, item }, null, 2));
    expect(format).toBe("corvela");
    expect(songs[0]).toMatchObject({ title: "À toi la gloire", authors: ["Edmond Budry"], book: "JEM", number: "123" });
    expect(songs[0].verses.map((verse) => [verse.id, verse.type, verse.lines, verse.chords])).toEqual([
      ["Couplet 1", "verse", ["a", "b", "c", "d", "e", "f"], ["[D]a", "b", "c", "d", "e", "f"]],
      ["Refrain", "chorus", ["g"], undefined],
      ["Couplet 2", "verse", ["h"], undefined],
    ]);
    expect(songs[0].verseOrder).toEqual(["Couplet 1", "Refrain", "Couplet 2", "Refrain"]);
  });

  it.each([
    ["not a song", { version: 1, item: { kind: "scripture", title: "Jean 3:16", slides: [] } }, "cet élément n'est pas un chant."],
    ["of a later version", { version: 2, item: { kind: "song", title: "T", slides: [] } }, "fichier d'une version plus récente ou inconnue."],
  ])("refuses an exported item %s", async (_, record, message) => {
    await expect(readText("a.json", JSON.stringify({ format: "corvela.item", ...record }))).rejects.toThrow(message);
  });
});

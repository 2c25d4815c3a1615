// Demonstration versions: fourteen well-known passages of two public-domain
// translations (Louis Segond 1910 and the King James Version), 30 verses each.
import { putVerse, type BibleVersion } from "../model";

type DemoPassage = { book: string; chapter: number; first: number; lsg: string[]; kjv: string[] };

const DEMO_PASSAGES: readonly DemoPassage[] = [
  {
    book: "Gen",
    chapter: 1,
    first: 1,
    lsg: [
      "Au commencement, Dieu créa les cieux et la terre.",
      "La terre était informe et vide: il y avait des ténèbres à la surface de l'abîme, et l'esprit de Dieu se mouvait au-dessus des eaux.",
      "Dieu dit: Que la lumière soit! Et la lumière fut.",
    ],
    kjv: [
      "In the beginning God created the heaven and the earth.",
      "And the earth was without form, and void; and darkness was upon the face of the deep. And the Spirit of God moved upon the face of the waters.",
      "And God said, Let there be light: and there was light.",
    ],
  },
  {
    book: "Josh",
    chapter: 1,
    first: 9,
    lsg: [
      "Ne t'ai-je pas donné cet ordre: Fortifie-toi et prends courage? Ne t'effraie point et ne t'épouvante point, car l'Éternel, ton Dieu, est avec toi dans tout ce que tu entreprendras.",
    ],
    kjv: [
      "Have not I commanded thee? Be strong and of a good courage; be not afraid, neither be thou dismayed: for the LORD thy God is with thee whithersoever thou goest.",
    ],
  },
  {
    book: "Ps",
    chapter: 23,
    first: 1,
    lsg: [
      "Cantique de David. L'Éternel est mon berger: je ne manquerai de rien.",
      "Il me fait reposer dans de verts pâturages, Il me dirige près des eaux paisibles.",
      "Il restaure mon âme, Il me conduit dans les sentiers de la justice, A cause de son nom.",
      "Quand je marche dans la vallée de l'ombre de la mort, Je ne crains aucun mal, car tu es avec moi: Ta houlette et ton bâton me rassurent.",
      "Tu dresses devant moi une table, En face de mes adversaires; Tu oins d'huile ma tête, Et ma coupe déborde.",
      "Oui, le bonheur et la grâce m'accompagneront Tous les jours de ma vie, Et j'habiterai dans la maison de l'Éternel Jusqu'à la fin de mes jours.",
    ],
    kjv: [
      "The LORD is my shepherd; I shall not want.",
      "He maketh me to lie down in green pastures: he leadeth me beside the still waters.",
      "He restoreth my soul: he leadeth me in the paths of righteousness for his name's sake.",
      "Yea, though I walk through the valley of the shadow of death, I will fear no evil: for thou art with me; thy rod and thy staff they comfort me.",
      "Thou preparest a table before me in the presence of mine enemies: thou anointest my head with oil; my cup runneth over.",
      "Surely goodness and mercy shall follow me all the days of my life: and I will dwell in the house of the LORD for ever.",
    ],
  },
  {
    book: "Isa",
    chapter: 40,
    first: 31,
    lsg: [
      "Mais ceux qui se confient en l'Éternel renouvellent leur force. Ils prennent le vol comme les aigles; Ils courent, et ne se lassent point, Ils marchent, et ne se fatiguent point.",
    ],
    kjv: [
      "But they that wait upon the LORD shall renew their strength; they shall mount up with wings as eagles; they shall run, and not be weary; and they shall walk, and not faint.",
    ],
  },
  {
    book: "Jer",
    chapter: 29,
    first: 11,
    lsg: [
      "Car je connais les projets que j'ai formés sur vous, dit l'Éternel, projets de paix et non de malheur, afin de vous donner un avenir et de l'espérance.",
    ],
    kjv: [
      "For I know the thoughts that I think toward you, saith the LORD, thoughts of peace, and not of evil, to give you an expected end.",
    ],
  },
  {
    book: "Matt",
    chapter: 11,
    first: 28,
    lsg: [
      "Venez à moi, vous tous qui êtes fatigués et chargés, et je vous donnerai du repos.",
      "Prenez mon joug sur vous et recevez mes instructions, car je suis doux et humble de coeur; et vous trouverez du repos pour vos âmes.",
      "Car mon joug est doux, et mon fardeau léger.",
    ],
    kjv: [
      "Come unto me, all ye that labour and are heavy laden, and I will give you rest.",
      "Take my yoke upon you, and learn of me; for I am meek and lowly in heart: and ye shall find rest unto your souls.",
      "For my yoke is easy, and my burden is light.",
    ],
  },
  {
    book: "John",
    chapter: 3,
    first: 16,
    lsg: [
      "Car Dieu a tant aimé le monde qu'il a donné son Fils unique, afin que quiconque croit en lui ne périsse point, mais qu'il ait la vie éternelle.",
      "Dieu, en effet, n'a pas envoyé son Fils dans le monde pour qu'il juge le monde, mais pour que le monde soit sauvé par lui.",
      "Celui qui croit en lui n'est point jugé; mais celui qui ne croit pas est déjà jugé, parce qu'il n'a pas cru au nom du Fils unique de Dieu.",
    ],
    kjv: [
      "For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.",
      "For God sent not his Son into the world to condemn the world; but that the world through him might be saved.",
      "He that believeth on him is not condemned: but he that believeth not is condemned already, because he hath not believed in the name of the only begotten Son of God.",
    ],
  },
  {
    book: "John",
    chapter: 14,
    first: 6,
    lsg: [
      "Jésus lui dit: Je suis le chemin, la vérité, et la vie. Nul ne vient au Père que par moi.",
    ],
    kjv: [
      "Jesus saith unto him, I am the way, the truth, and the life: no man cometh unto the Father, but by me.",
    ],
  },
  {
    book: "John",
    chapter: 14,
    first: 27,
    lsg: [
      "Je vous laisse la paix, je vous donne ma paix. Je ne vous donne pas comme le monde donne. Que votre coeur ne se trouble point, et ne s'alarme point.",
    ],
    kjv: [
      "Peace I leave with you, my peace I give unto you: not as the world giveth, give I unto you. Let not your heart be troubled, neither let it be afraid.",
    ],
  },
  {
    book: "Rom",
    chapter: 8,
    first: 28,
    lsg: [
      "Nous savons, du reste, que toutes choses concourent au bien de ceux qui aiment Dieu, de ceux qui sont appelés selon son dessein.",
    ],
    kjv: [
      "And we know that all things work together for good to them that love God, to them who are the called according to his purpose.",
    ],
  },
  {
    book: "1Cor",
    chapter: 13,
    first: 4,
    lsg: [
      "La charité est patiente, elle est pleine de bonté; la charité n'est point envieuse; la charité ne se vante point, elle ne s'enfle point d'orgueil,",
      "elle ne fait rien de malhonnête, elle ne cherche point son intérêt, elle ne s'irrite point, elle ne soupçonne point le mal,",
      "elle ne se réjouit point de l'injustice, mais elle se réjouit de la vérité;",
      "elle excuse tout, elle croit tout, elle espère tout, elle supporte tout.",
      "La charité ne périt jamais. Les prophéties prendront fin, les langues cesseront, la connaissance disparaîtra.",
    ],
    kjv: [
      "Charity suffereth long, and is kind; charity envieth not; charity vaunteth not itself, is not puffed up,",
      "Doth not behave itself unseemly, seeketh not her own, is not easily provoked, thinketh no evil;",
      "Rejoiceth not in iniquity, but rejoiceth in the truth;",
      "Beareth all things, believeth all things, hopeth all things, endureth all things.",
      "Charity never faileth: but whether there be prophecies, they shall fail; whether there be tongues, they shall cease; whether there be knowledge, it shall vanish away.",
    ],
  },
  {
    book: "Phil",
    chapter: 4,
    first: 6,
    lsg: [
      "Ne vous inquiétez de rien; mais en toute chose faites connaître vos besoins à Dieu par des prières et des supplications, avec des actions de grâces.",
      "Et la paix de Dieu, qui surpasse toute intelligence, gardera vos coeurs et vos pensées en Jésus Christ.",
    ],
    kjv: [
      "Be careful for nothing; but in every thing by prayer and supplication with thanksgiving let your requests be made known unto God.",
      "And the peace of God, which passeth all understanding, shall keep your hearts and minds through Christ Jesus.",
    ],
  },
  {
    book: "Phil",
    chapter: 4,
    first: 13,
    lsg: [
      "Je puis tout par celui qui me fortifie.",
    ],
    kjv: [
      "I can do all things through Christ which strengtheneth me.",
    ],
  },
  {
    book: "Heb",
    chapter: 11,
    first: 1,
    lsg: [
      "Or la foi est une ferme assurance des choses qu'on espère, une démonstration de celles qu'on ne voit pas.",
    ],
    kjv: [
      "Now faith is the substance of things hoped for, the evidence of things not seen.",
    ],
  },
];

export const DEMO_SOURCE = "Démo (extraits)";

/** Whether a version holds only the demonstration's excerpts. */
export const isExcerpt = (version: Pick<BibleVersion, "source">) => version.source === DEMO_SOURCE;

function demoVersion(code: string, name: string, lang: string, pick: (passage: DemoPassage) => string[]): BibleVersion {
  const books: BibleVersion["books"] = {};
  for (const passage of DEMO_PASSAGES) {
    pick(passage).forEach((text, i) => putVerse(books, passage.book, passage.chapter, passage.first + i, text));
  }
  return { code, name, lang, source: DEMO_SOURCE, license: "Domaine public", books };
}

/** Fresh copies each call, so a caller may change them without touching the others. */
export function makeDemoBibles(): BibleVersion[] {
  return [
    demoVersion("LSG", "Louis Segond 1910", "fr", (passage) => passage.lsg),
    demoVersion("KJV", "King James Version", "en", (passage) => passage.kjv),
  ];
}

/** LSG then KJV, built once when the page loads. */
export const demoBibles: readonly BibleVersion[] = makeDemoBibles();

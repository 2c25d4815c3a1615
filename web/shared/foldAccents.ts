/**
 * Lower case without accents, so that "Église" and "eglise" meet: the text
 * decomposed (NFD), every combining mark dropped, then lower-cased. Ligatures
 * (œ, æ) and apostrophes stay as they are; callers that match across them say so.
 */
export function foldAccents(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

// Texts as their reader sees them: characters as drawn (grapheme clusters)
// and the direction a name is read in.

const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

/**
 * The characters of `text` as drawn, one cluster each: a letter with its
 * combining marks, a flag, a family of emoji joined by ZWJ. Lazy, so that a
 * caller that stops early reads no further.
 */
export function clusters(text: string): Iterable<string> {
  // Below the combining marks every character is drawn alone, and the
  // string's own iterator costs a good deal less than the segmenter.
  return BEYOND_SIMPLE.test(text) ? segments(text) : text;
}
const BEYOND_SIMPLE = /[^\u0000-\u02ff]/;

function* segments(text: string): Generator<string> {
  for (const { segment } of graphemes.segment(text)) yield segment;
}

/** The first `count` clusters of `text` (all of it when it has no more). */
export function firstClusters(text: string, count: number): string {
  let kept = "";
  let n = 0;
  for (const cluster of clusters(text)) {
    if (n++ === count) break;
    kept += cluster;
  }
  return kept;
}

const RIGHT_TO_LEFT_SCRIPT =
  /[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}\p{Script=Samaritan}\p{Script=Mandaic}\p{Script=Adlam}\p{Script=Hanifi_Rohingya}\p{Script=Yezidi}]/u;
const LETTER = /\p{L}/u;

/**
 * Whether `text` reads right to left, as a paragraph of it would be laid
 * out: its first letter (or direction mark) is of a script written that way.
 * Digits and signs before it do not count.
 */
export function readsRightToLeft(text: string): boolean {
  for (const character of text) {
    if (character === "\u200f" || character === "\u061c") return true;
    if (character === "\u200e") return false;
    if (LETTER.test(character)) return RIGHT_TO_LEFT_SCRIPT.test(character);
  }
  return false;
}

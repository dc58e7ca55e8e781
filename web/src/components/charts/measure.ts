// Text widths: as the engine draws them once the page's fonts are there,
// else an estimate by kind of character.
//
// A canvas measures text with the same fonts, fallbacks and hinting as the
// charts' SVG text (checked in the engine: equal to the pixel at 8 to 12 px,
// for Latin, CJK, Arabic, Hebrew and emoji). While a font is loading, and
// where there is no canvas (as under test), there is no measure: the charts
// estimate instead, and draw again with measures once the fonts are loaded.
// Everything here runs on the page's one thread.

import { useSyncExternalStore } from "react";
import { clusters } from "../../lib/text";

/** Measured widths kept per text size; past this many the texts are measured anew. */
const KEPT_WIDTHS = 4096;

let context: CanvasRenderingContext2D | null = null;
// The context's font, and the page's text font, read once per set of loaded fonts.
let contextFont = "";
let family: string | null = null;
let widths = new Map<number, Map<string, number>>();
let version = 0;
const listeners = new Set<() => void>();

function fonts(): FontFaceSet | null {
  return typeof document !== "undefined" && typeof CanvasRenderingContext2D !== "undefined" && document.fonts ? document.fonts : null;
}

// A font that finished loading (or failed to) changes what earlier measures would be.
function fontsChanged() {
  widths = new Map();
  family = null;
  version++;
  for (const listener of listeners) listener();
}
fonts()?.addEventListener("loadingdone", fontsChanged);
fonts()?.addEventListener("loadingerror", fontsChanged);

/**
 * The width in pixels of `text` at `fontSize` in the page's text font: the
 * engine's measure, or while there is none the estimate (never much
 * narrower than drawn).
 */
export function textWidth(text: string, fontSize: number): number {
  return measuredWidth(text, fontSize) ?? estimatedWidth(text, fontSize);
}

/**
 * The width in pixels of `text` drawn at `fontSize` in the page's text
 * font, as measured by the engine; null while it cannot be measured (no
 * canvas, or a font still loading).
 */
function measuredWidth(text: string, fontSize: number): number | null {
  const set = fonts();
  if (!set || set.status !== "loaded") return null;
  context ??= document.createElement("canvas").getContext("2d");
  if (!context) return null;
  let kept = widths.get(fontSize);
  if (!kept) widths.set(fontSize, (kept = new Map()));
  let width = kept.get(text);
  if (width === undefined) {
    family ??= getComputedStyle(document.body).fontFamily;
    const font = `${fontSize}px ${family}`;
    if (contextFont !== font) context.font = contextFont = font;
    width = context.measureText(text).width;
    if (kept.size >= KEPT_WIDTHS) kept.clear();
    kept.set(text, width);
  }
  return width;
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/**
 * A number that changes when a font has finished loading: a chart that
 * reads it draws again, with the new measures.
 */
export function useFontsVersion(): number {
  return useSyncExternalStore(subscribe, () => version);
}

const ELLIPSIS = "\u2026";
const NARROW = new Set(" ilj.,:;'|!()[]/frtI");
const WIDE = new Set("mwMW%@©®ŒœÆæ");
/** Emoji (a flag, a keycap, a family joined by ZWJ). */
const EMOJI = /[\p{Extended_Pictographic}\p{Regional_Indicator}\u20e3]/u;
/** Ideographs, kana, Hangul and the full-width forms. */
const FULL_WIDTH =
  /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\p{Script=Bopomofo}\p{Script=Yi}\u2e80-\u303f\u3190-\u33ff\ufe10-\ufe1f\ufe30-\ufe6f\uff00-\uff60\uffe0-\uffe6]/u;
const MARK = /[\p{M}\p{Cf}]/u;
/** Marks and format characters of their own (a direction mark, a lone joiner) take no room. */
const NO_ROOM = /^[\p{M}\p{Cf}]+$/u;
const WIDE_PUNCTUATION = new Set("\u2001\u2003\u2014\u2015\u2042\u2053\u2047");

/** The estimated width of `text` at `fontSize`, in pixels: the sum of its characters' advances. */
function estimatedWidth(text: string, fontSize: number): number {
  let ems = 0;
  for (const cluster of clusters(text)) ems += estimatedAdvance(cluster);
  return ems * fontSize;
}

/** A Latin character's advance in the page's typeface, in ems, by kind, each the widest of its kind. */
function latinAdvance(character: string): number {
  if (character >= "0" && character <= "9") return 0.67;
  if (NARROW.has(character)) return 0.37;
  if (WIDE.has(character)) return 0.99;
  if (character === ELLIPSIS) return 0.87;
  // Capitals run from 0.57 to 0.77 em; everything else is lower-case width.
  return character !== character.toLowerCase() ? 0.77 : 0.61;
}

/**
 * The advance of a character as drawn (a grapheme cluster), in ems, by
 * kind, each the widest of its kind (or near it) in the fonts the engine
 * draws it with, measured there: the page's typeface for Latin (an accented
 * or joined letter as the letters it is made of), the system's for the rest
 * (DejaVu Sans, WenQuanYi Zen Hei, Noto Color Emoji on the test machines).
 * Scripts not named here count a full em.
 */
function estimatedAdvance(cluster: string): number {
  const first = cluster.codePointAt(0)!;
  if (cluster.length === 1 && first < 0x250) return latinAdvance(cluster);
  if (EMOJI.test(cluster)) return 1.25;
  if (FULL_WIDTH.test(cluster)) return 1.02;
  if (NO_ROOM.test(cluster)) return 0;
  if (first < 0x250 || (first >= 0x1e00 && first < 0x1f00) || (first >= 0xfb00 && first <= 0xfb06)) {
    let ems = 0;
    for (const character of cluster.normalize("NFKD")) if (!MARK.test(character)) ems += latinAdvance(character);
    return ems;
  }
  // Greek, Cyrillic (Ж, Щ and Ю 1.09 em; щ 0.94), Armenian.
  if (first < 0x590) return cluster !== cluster.toLowerCase() ? 1.1 : 0.95;
  if (first < 0x600 || (first >= 0xfb1d && first < 0xfb50)) return 0.72;
  // Arabic and its neighbours, joined: a medial seen is 0.92 em.
  if (first < 0x900 || (first >= 0xfb50 && first < 0xfe00) || (first >= 0xfe70 && first < 0xff00)) return 0.92;
  if (first >= 0x2000 && first < 0x2070) {
    if (cluster === ELLIPSIS) return 0.87;
    if (first === 0x2030 || first === 0x2031) return 1.75;
    if (WIDE_PUNCTUATION.has(cluster[0])) return 1;
    // Dashes, quotes and bullets are narrow; the rest of the punctuation is up to 0.84 em.
    return first < 0x2028 ? 0.61 : 0.85;
  }
  if (first >= 0x20a0 && first < 0x20d0) return first === 0x20ac ? 0.67 : 1.3;
  if (first >= 0x2100 && first < 0x2190) return 1.4;
  return 1;
}

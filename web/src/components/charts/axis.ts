// Scales, ticks and text placement shared by the charts.

import { scaleLinear, type ScaleLinear } from "d3-scale";

/** Space around the drawing, in pixels. */
export const MARGIN = 5;
/** Height of a value axis under the bars, width of one beside them. */
export const VALUE_AXIS_HEIGHT = 30;
export const VALUE_AXIS_WIDTH = 60;
export const TICK_SIZE = 6;
export const AXIS_COLOR = "#666666";
export const GRID_COLOR = "#f0f0f0";

const TICK_COUNT = 5;

const NARROW = new Set(" ilj.,:;'|!()[]/frtIìíîï");
const WIDE = new Set("mwMW");
const ELLIPSIS = "\u2026";

/**
 * A character's advance in the page's typeface, in ems, by kind of
 * character, each the widest of its kind (or near it): text measured with
 * them is never much narrower than drawn.
 */
function advance(character: string): number {
  if (character >= "0" && character <= "9") return 0.65;
  if (NARROW.has(character)) return 0.37;
  if (WIDE.has(character)) return 0.99;
  if (character === ELLIPSIS) return 0.87;
  // Capitals, accented ones too, run from 0.57 to 0.77 em; everything else is lower-case width.
  return character !== character.toLowerCase() ? 0.77 : 0.61;
}

/** Free space kept between two tick labels along their axis, in pixels. */
const TICK_LABEL_GAP = 8;

/** The estimated width of `text` at `fontSize`, in pixels. */
function textWidth(text: string, fontSize: number): number {
  let ems = 0;
  for (const character of text) ems += advance(character);
  return ems * fontSize;
}

/**
 * The room a tick label takes along its axis: its width on an axis that runs
 * across (labels side by side), its line's height on one that runs up.
 */
export function tickLabelRoom(across: boolean, fontSize: number): (text: string) => number {
  return across ? (text) => textWidth(text, fontSize) + TICK_LABEL_GAP : () => fontSize * 1.2 + TICK_LABEL_GAP / 2;
}

/**
 * A value scale over `range`: a fixed domain gets five evenly spaced ticks;
 * otherwise the domain runs from 0 to the largest value, rounded up to a
 * round tick (from 0 to 1 when nothing is above 0). With `labelRoom`, the
 * ticks are thinned to those whose labels fit the axis (see `thinTicks`).
 */
export function valueScale(
  values: readonly number[],
  range: [number, number],
  domain?: readonly [number, number],
  labelRoom?: (text: string) => number,
) {
  const length = Math.abs(range[1] - range[0]);
  const fit = (ticks: number[]) => (labelRoom ? thinTicks(ticks, length, labelRoom) : ticks);
  if (domain) {
    const scale = scaleLinear().domain(domain).range(range);
    const step = (domain[1] - domain[0]) / (TICK_COUNT - 1);
    return { scale, ticks: fit(Array.from({ length: TICK_COUNT }, (_, i) => domain[0] + step * i)) };
  }
  const finite = values.filter(Number.isFinite);
  const max = Math.max(0, ...finite);
  const min = Math.min(0, ...finite);
  const scale: ScaleLinear<number, number> = scaleLinear()
    .domain([min, max > min ? max : min + 1])
    .range(range)
    .nice(TICK_COUNT);
  return { scale, ticks: fit(scale.ticks(TICK_COUNT)) };
}

/**
 * The evenly spaced ticks, spread over `length` pixels, of which every k-th
 * is kept, for the smallest k at which neighbouring labels have the room
 * `labelRoom` asks for. The first tick is always kept, and k divides the
 * intervals, so the last is too: the axis keeps its start and its reach and
 * its labels stay evenly spaced. When not even those two fit, the last one
 * alone is kept (a bar's start needs no label).
 */
export function thinTicks(ticks: readonly number[], length: number, labelRoom: (text: string) => number): number[] {
  if (ticks.length < 2) return [...ticks];
  const intervals = ticks.length - 1;
  const pitch = length / intervals;
  const room = Math.max(...ticks.map((tick) => labelRoom(tickText(tick))));
  for (let k = 1; k <= intervals; k++) {
    if (intervals % k === 0 && pitch * k >= room) return ticks.filter((_, i) => i % k === 0);
  }
  return [ticks[intervals]];
}

/** A tick's text: the number as the axis shows it (no grouping). */
export function tickText(value: number): string {
  return String(Math.round(value * 1e6) / 1e6);
}

/**
 * The longest start of `text` that fits `width` pixels at `fontSize` with an
 * ellipsis after it, and that ellipsis. In one pass: a name may be long.
 */
function shorten(text: string, width: number, fontSize: number): string {
  const room = width - textWidth(ELLIPSIS, fontSize);
  let used = 0;
  let kept = "";
  for (const character of text) {
    used += advance(character) * fontSize;
    if (used > room) break;
    kept += character;
  }
  return kept.trimEnd() + ELLIPSIS;
}

/**
 * Splits a label into at most `maxLines` lines no wider than `width` pixels
 * at `fontSize`, breaking between words. A word wider than a line is cut
 * with an ellipsis, and so is the last line when the text needs more lines;
 * `cut` tells whether anything was left out.
 */
export function wrapLines(text: string, width: number, fontSize: number, maxLines = Infinity): { lines: string[]; cut: boolean } {
  const fits = (line: string) => textWidth(line, fontSize) <= width;
  const lines: string[] = [];
  let cut = false;
  for (let word of text.split(/\s+/)) {
    if (word === "") continue;
    if (lines.length > maxLines) {
      cut = true;
      break;
    }
    if (!fits(word)) {
      word = shorten(word, width, fontSize);
      cut = true;
    }
    const joined = lines.length > 0 ? `${lines[lines.length - 1]} ${word}` : "";
    if (lines.length > 0 && fits(joined)) lines[lines.length - 1] = joined;
    else lines.push(word);
  }
  if (lines.length > maxLines) {
    const kept = lines.slice(0, maxLines);
    const end = kept[maxLines - 1];
    // The ellipsis after the last kept word, or in place of its end when the line is full.
    if (!end.endsWith(ELLIPSIS)) kept[maxLines - 1] = fits(end + ELLIPSIS) ? end + ELLIPSIS : shorten(end, width, fontSize);
    return { lines: kept, cut: true };
  }
  return { lines: lines.length > 0 ? lines : [""], cut };
}

/**
 * The outline of a bar from (x, y), `width` wide and `height` high, with its
 * corners rounded by radii in the order top-left, top-right, bottom-right,
 * bottom-left (each cut to half the bar's smaller side).
 */
export function barPath(x: number, y: number, width: number, height: number, radii: readonly [number, number, number, number]): string {
  const w = Math.max(0, width);
  const h = Math.max(0, height);
  const [tl, tr, br, bl] = radii.map((r) => Math.min(r, w / 2, h / 2));
  const n = (v: number) => Math.round(v * 100) / 100;
  return (
    `M${n(x + tl)},${n(y)}H${n(x + w - tr)}` +
    (tr ? `A${n(tr)},${n(tr)} 0 0 1 ${n(x + w)},${n(y + tr)}` : "") +
    `V${n(y + h - br)}` +
    (br ? `A${n(br)},${n(br)} 0 0 1 ${n(x + w - br)},${n(y + h)}` : "") +
    `H${n(x + bl)}` +
    (bl ? `A${n(bl)},${n(bl)} 0 0 1 ${n(x)},${n(y + h - bl)}` : "") +
    `V${n(y + tl)}` +
    (tl ? `A${n(tl)},${n(tl)} 0 0 1 ${n(x + tl)},${n(y)}` : "") +
    "Z"
  );
}

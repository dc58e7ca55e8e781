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

/**
 * Average advance of a character of the page's typeface, in ems: its digits
 * are 0.575 em, its lower-case letters 0.544 em, its capitals 0.674 em.
 */
const CHAR_WIDTH = 0.6;
/** Free space kept between two tick labels along their axis, in pixels. */
const TICK_LABEL_GAP = 8;

/** The estimated width of `text` at `fontSize`, in pixels. */
export function textWidth(text: string, fontSize: number): number {
  return Array.from(text).length * fontSize * CHAR_WIDTH;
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

const ELLIPSIS = "\u2026";

/** `characters` cut to at most `count`, the last of them an ellipsis when cut. */
function cut(characters: readonly string[], count: number): string {
  if (characters.length <= count) return characters.join("");
  return characters.slice(0, Math.max(0, count - 1)).join("").trimEnd() + ELLIPSIS;
}

/**
 * Splits a label into at most `maxLines` lines no wider than `width` pixels
 * at `fontSize`, breaking between words. A word wider than a line is cut
 * with an ellipsis, and so is the last line when the text needs more lines;
 * `cut` tells whether anything was left out.
 */
export function wrapLines(text: string, width: number, fontSize: number, maxLines = Infinity): { lines: string[]; cut: boolean } {
  const perLine = Math.max(1, Math.floor(width / (fontSize * CHAR_WIDTH)));
  const lines: string[][] = [];
  let wasCut = false;
  for (const word of text.split(/\s+/).filter(Boolean)) {
    let characters = Array.from(word);
    if (characters.length > perLine) {
      characters = Array.from(cut(characters, perLine));
      wasCut = true;
    }
    const last = lines[lines.length - 1];
    if (last && last.length + 1 + characters.length <= perLine) last.push(" ", ...characters);
    else lines.push(characters);
  }
  if (lines.length > maxLines) {
    const kept = lines.slice(0, maxLines);
    const end = kept[maxLines - 1];
    // The ellipsis after the last kept word, or in place of its end when the line is full.
    if (end[end.length - 1] !== ELLIPSIS) {
      kept[maxLines - 1] = end.length < perLine ? [...end, ELLIPSIS] : Array.from(end.slice(0, perLine - 1).join("").trimEnd() + ELLIPSIS);
    }
    return { lines: kept.map((line) => line.join("")), cut: true };
  }
  return { lines: lines.length > 0 ? lines.map((line) => line.join("")) : [""], cut: wasCut };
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

// Scales, ticks and text placement shared by the charts.

import { scaleLinear } from "d3-scale";
import { clusters, readsRightToLeft } from "../../lib/text";
import { textWidth } from "./measure";

/** Space around the drawing, in pixels. */
export const MARGIN = 5;
/** Height of a value axis under the bars, and the least width of one beside them. */
export const VALUE_AXIS_HEIGHT = 30;
export const VALUE_AXIS_WIDTH = 60;
export const TICK_SIZE = 6;
/** From a value axis's line to its tick labels: the tick and 2 pixels. */
export const TICK_LABEL_OFFSET = TICK_SIZE + 2;
export const AXIS_COLOR = "#666666";
export const GRID_COLOR = "#f0f0f0";

const TICK_COUNT = 5;

/**
 * How far a tick label beside vertical bars reaches above its tick, in ems:
 * the font's ascent (up to about 1.05 em in the page's and the system's
 * fonts) less the 0.355 em that centres the digits on the tick.
 */
const TICK_LABEL_RISE = 0.7;

/** The space above vertical bars: the margin, or more where the top tick's label needs it. */
export function plotTop(fontSizes: readonly number[]): number {
  return Math.max(MARGIN, Math.ceil(TICK_LABEL_RISE * Math.max(0, ...fontSizes)));
}

const ELLIPSIS = "\u2026";

/** Free space kept between two tick labels along their axis, in pixels. */
const TICK_LABEL_GAP = 8;

/**
 * The room a tick label takes along its axis: its width on an axis that runs
 * across (labels side by side), its line's height on one that runs up.
 */
export function tickLabelRoom(across: boolean, fontSize: number): (text: string) => number {
  return across ? (text) => textWidth(text, fontSize) + TICK_LABEL_GAP : () => fontSize * 1.2 + TICK_LABEL_GAP / 2;
}

/** A step between ticks, `m` x 10^`e`, with exact multiples. */
interface Step {
  m: number;
  e: number;
}
const stepValue = ({ m, e }: Step) => (e >= 0 ? m * 10 ** e : m / 10 ** -e);
/** The i-th multiple of a step, divided rather than multiplied below 1 so that 3 x 0.1 reads 0.3. */
const multiple = (i: number, { m, e }: Step) => (e >= 0 ? i * m * 10 ** e : (i * m) / 10 ** -e);

/**
 * The round step (1, 2 or 5 x 10^k) that spreads [min, max] over about
 * `count` intervals, as d3's ticks; null for a span too small for one
 * (below 1e-300), whose multiples would not be exact.
 */
function roundStep(min: number, max: number, count: number): Step | null {
  const raw = (max - min) / count;
  let e = Math.floor(Math.log10(raw));
  if (!(e >= -300 && e <= 308)) return null;
  const error = raw / 10 ** e;
  let m = error >= Math.sqrt(50) ? 10 : error >= Math.sqrt(10) ? 5 : error >= Math.sqrt(2) ? 2 : 1;
  if (m === 10) [m, e] = [1, e + 1];
  return { m, e };
}

/** The round step after `step`: 1, 2, 5, 10, 20, … */
function nextRoundStep({ m, e }: Step): Step {
  return m === 1 ? { m: 2, e } : m === 2 ? { m: 5, e } : { m: 1, e: e + 1 };
}

/** The multiples `from` to `to` of a step. */
function ticksOf(step: Step, from: number, to: number): number[] {
  const ticks: number[] = [];
  for (let i = from; i <= to; i++) ticks.push(multiple(i, step));
  return ticks;
}

/**
 * Whether neighbouring labels of evenly spaced `ticks`, spread over `length`
 * pixels, have the room `labelRoom` asks for, and read apart.
 */
function labelsFit(ticks: readonly number[], length: number, labelRoom: (text: string) => number): boolean {
  if (ticks.length < 2) return true;
  const texts = ticks.map(tickText);
  const pitch = length / (ticks.length - 1);
  return texts.every((text, i) => labelRoom(text) <= pitch && (i === 0 || text !== texts[i - 1]));
}

/**
 * The ticks and the domain of a free axis over [min, max] (min <= 0 <= max,
 * min < max, both finite): evenly spaced multiples of a step from the
 * domain's start to its end, both of them ticks. With `labelRoom`, the step
 * is the one at which the most labels fit `length` pixels (then the one of
 * the smaller domain), among the round steps, each rounding the domain out
 * to its multiples, and the multiples of the first round step that divide
 * its domain into equal parts; when not even two labels fit, the far end
 * alone is labelled (a bar's start needs no label). Whole numbers get whole
 * steps. A span no round step can end (past the largest number, or below
 * 1e-300) is [min, max], labelled at its ends.
 */
function freeAxis(
  min: number,
  max: number,
  whole: boolean,
  length: number,
  labelRoom: ((text: string) => number) | undefined,
): { domain: [number, number]; ticks: number[] } {
  const fits = (ticks: number[]) => !labelRoom || labelsFit(ticks, length, labelRoom);
  const candidates: { step: Step; from: number; to: number }[] = [];
  const add = (step: Step) => {
    const value = stepValue(step);
    const from = Math.floor(min / value);
    const to = Math.ceil(max / value);
    const ok = Number.isFinite(multiple(to, step) - multiple(from, step));
    if (ok) candidates.push({ step, from, to });
    return ok;
  };
  let step = roundStep(min, max, TICK_COUNT);
  // Counts show whole numbers.
  if (step && whole && step.e < 0) step = { m: 1, e: 0 };
  if (!step || !add(step)) return { domain: [min, max], ticks: fits([min, max]) ? [min, max] : [max] };
  const first = candidates[0];
  const intervals = first.to - first.from;
  if (labelRoom) {
    // The multiples of the first step that divide its domain keep it.
    for (let k = 2; k <= intervals; k++) {
      if (intervals % k === 0 && first.from % k === 0) candidates.push({ step: { m: step.m * k, e: step.e }, from: first.from / k, to: first.to / k });
    }
    // Coarser round steps, up to one as long as the span.
    for (let s = nextRoundStep(step); add(s) && stepValue(s) < max - min; s = nextRoundStep(s));
  }
  const span = (ticks: number[]) => ticks[ticks.length - 1] - ticks[0];
  const chosen = candidates
    .map(({ step: s, from, to }) => ticksOf(s, from, to))
    .filter(fits)
    .sort((a, b) => b.length - a.length || span(a) - span(b))[0];
  const ticks = chosen ?? [multiple(first.to, step)];
  return { domain: chosen ? [chosen[0], chosen[chosen.length - 1]] : [multiple(first.from, step), multiple(first.to, step)], ticks };
}

/**
 * A value scale over `range`: a fixed domain gets five evenly spaced ticks,
 * thinned with `labelRoom` to those whose labels fit the axis (see
 * `thinTicks`); otherwise the domain runs from 0 to the largest value (from
 * the lowest, when below 0), rounded out to its ticks (see `freeAxis`), from
 * 0 to 1 when nothing is above 0. Values that are not finite count as 0.
 */
export function valueScale(
  values: readonly number[],
  range: [number, number],
  domain?: readonly [number, number],
  labelRoom?: (text: string) => number,
) {
  const length = Math.abs(range[1] - range[0]);
  if (domain) {
    const scale = scaleLinear().domain(domain).range(range);
    const step = (domain[1] - domain[0]) / (TICK_COUNT - 1);
    const ticks = Array.from({ length: TICK_COUNT }, (_, i) => domain[0] + step * i);
    return { scale, ticks: labelRoom ? thinTicks(ticks, length, labelRoom) : ticks };
  }
  const finite = values.filter(Number.isFinite);
  let max = Math.max(0, ...finite);
  let min = Math.min(0, ...finite);
  // A span past the largest number: a quarter of it on either side of 0, so that rounded out it is a
  // number still (the bars beyond stop at the ends).
  if (!Number.isFinite(max - min)) [min, max] = [Math.max(min, -Number.MAX_VALUE / 4), Math.min(max, Number.MAX_VALUE / 4)];
  const axis = freeAxis(min, max > min ? max : min + 1, finite.every(Number.isInteger), length, labelRoom);
  return { scale: scaleLinear().domain(axis.domain).range(range), ticks: axis.ticks };
}

/** Times the ticks of an axis along the bottom are chosen again for a shorter axis (see `acrossValueScale`). */
const FITTING_PASSES = 6;

/**
 * A value scale along the bottom, over `range`, whose tick labels (at
 * `fontSize`, centred on their ticks) stay inside `box`: where a label at an
 * end would run past it, the range gives up what that label overhangs, and
 * the ticks are chosen again for the shorter axis (their labels may then be
 * others, so again until they all fit). The scale's range is where the axis
 * ends up.
 */
export function acrossValueScale(
  values: readonly number[],
  range: [number, number],
  box: readonly [number, number],
  domain: readonly [number, number] | undefined,
  fontSize: number,
) {
  const room = tickLabelRoom(true, fontSize);
  let [from, to] = range;
  let axis = valueScale(values, [from, to], domain, room);
  for (let pass = 0; pass < FITTING_PASSES; pass++) {
    let low = Infinity;
    let high = -Infinity;
    for (const tick of axis.ticks) {
      const at = axis.scale(tick);
      const half = textWidth(tickText(tick), fontSize) / 2;
      low = Math.min(low, at - half);
      high = Math.max(high, at + half);
    }
    const before = Math.max(0, box[0] - low);
    const after = Math.max(0, high - box[1]);
    // A box narrower than its labels keeps an axis of a pixel.
    if ((before === 0 && after === 0) || to - from <= 1) break;
    from = Math.min(from + before, to - 1);
    to = Math.max(to - after, from + 1);
    axis = valueScale(values, [from, to], domain, room);
  }
  return axis;
}

/**
 * The width of a value axis beside vertical bars: its widest tick label at
 * `fontSize`, as drawn, and the offset from the axis line, so that every
 * label stays inside the chart's margin; at least `VALUE_AXIS_WIDTH`.
 */
export function valueAxisWidth(ticks: readonly number[], fontSize: number): number {
  let widest = 0;
  for (const tick of ticks) widest = Math.max(widest, textWidth(tickText(tick), fontSize));
  return Math.max(VALUE_AXIS_WIDTH, Math.ceil(widest) + TICK_LABEL_OFFSET);
}

/**
 * The evenly spaced ticks, spread over `length` pixels, of which every k-th
 * is kept, for the smallest k at which neighbouring labels have the room
 * `labelRoom` asks for and read apart. The first tick is always kept, and k
 * divides the intervals, so the last is too: the axis keeps its start and
 * its reach and its labels stay evenly spaced. When not even those two fit,
 * the last one alone is kept (a bar's start needs no label).
 */
export function thinTicks(ticks: readonly number[], length: number, labelRoom: (text: string) => number): number[] {
  if (ticks.length < 2) return [...ticks];
  const intervals = ticks.length - 1;
  for (let k = 1; k <= intervals; k++) {
    if (intervals % k !== 0) continue;
    const kept = ticks.filter((_, i) => i % k === 0);
    if (labelsFit(kept, length, labelRoom)) return kept;
  }
  return [ticks[intervals]];
}

/**
 * A tick's text: the number as the axis shows it (no grouping), to twelve
 * significant digits, so that a sum's rounding error does not show; very
 * small and very large ones in exponent form ("2e-7", "1.5e+308").
 */
export function tickText(value: number): string {
  return String(Number(value.toPrecision(12)));
}

/**
 * The longest start of a word (its characters as drawn) that fits `width`
 * pixels with an ellipsis after it, and that ellipsis. Widths grow with the
 * start, so halving finds it.
 */
function shorten(characters: readonly string[], width: number, measure: (text: string) => number): string {
  const start = (n: number) => characters.slice(0, n).join("").trimEnd() + ELLIPSIS;
  let low = 0;
  let high = characters.length;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (measure(start(middle)) <= width) low = middle;
    else high = middle - 1;
  }
  return start(low);
}

const SPACE = /^\s+$/;
const isSpace = (cluster: string) => (cluster.length === 1 ? cluster <= " " || (cluster >= "\u00a0" && SPACE.test(cluster)) : SPACE.test(cluster));

/**
 * Splits a label into at most `maxLines` lines no wider than `width` pixels
 * at `fontSize`, breaking between words. A word wider than a line is cut
 * with an ellipsis, and so is the last line when the text needs more lines;
 * a cut never splits a character as drawn (a letter and its marks, a flag, a
 * family of emoji). `cut` tells whether anything was left out. Words and
 * lines are measured whole, as drawn (see `textWidth`). `rightToLeft` tells
 * that the label reads right to left: its lines are to be laid out in that
 * direction (see `lineDirection`), so that an ellipsis or a number at a
 * line's end stays at the end as read, on the left; the lines themselves
 * hold only the label's own characters, which a copy of them gets. In one
 * pass over the text, which it reads only up to the lines it fills: a name
 * may be long.
 */
export function wrapLines(
  text: string,
  width: number,
  fontSize: number,
  maxLines = Infinity,
): { lines: string[]; cut: boolean; rightToLeft: boolean } {
  const measure = (line: string) => textWidth(line, fontSize);
  // A word is read up to as many characters as could fit (none but marks and spaces of no width is
  // narrower than an eighth of an em): past them it is cut, however long it is.
  const longest = Math.ceil((8 * width) / fontSize) + 1;
  const lines: string[] = [];
  let cut = false;
  let word: string[] = [];
  let long = false;
  const place = () => {
    if (word.length === 0) return;
    let placed = word.join("");
    if (long || measure(placed) > width) {
      placed = shorten(word, width, measure);
      cut = true;
    }
    const last = lines[lines.length - 1];
    const joined = `${last} ${placed}`;
    if (last !== undefined && measure(joined) <= width) lines[lines.length - 1] = joined;
    else lines.push(placed);
    word = [];
    long = false;
  };
  for (const cluster of clusters(text)) {
    if (isSpace(cluster)) {
      place();
      if (lines.length > maxLines) break;
    } else if (word.length < longest) word.push(cluster);
    else long = true;
  }
  place();
  let kept = lines.length > 0 ? lines : [""];
  if (lines.length > maxLines) {
    kept = lines.slice(0, maxLines);
    const end = kept[maxLines - 1];
    // The ellipsis after the last kept word, or in place of its end when the line is full.
    if (!end.endsWith(ELLIPSIS)) kept[maxLines - 1] = measure(end + ELLIPSIS) <= width ? end + ELLIPSIS : shorten([...clusters(end)], width, measure);
    cut = true;
  }
  return { lines: kept, cut, rightToLeft: readsRightToLeft(text) };
}

/**
 * The attributes that lay out a line of a label right to left, in a chart
 * drawn left to right: the direction, and the anchor that keeps the line on
 * the same side of its point (an anchor counts from the line's start as
 * read, which is then on its right). The anchor alone for a label read
 * left to right.
 */
export function lineDirection(
  rightToLeft: boolean,
  anchor: "start" | "middle" | "end",
): { direction?: "rtl"; textAnchor: "start" | "middle" | "end" } {
  if (!rightToLeft) return { textAnchor: anchor };
  return { direction: "rtl", textAnchor: anchor === "start" ? "end" : anchor === "end" ? "start" : "middle" };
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

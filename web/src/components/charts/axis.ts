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
 * A value scale over `range`: a fixed domain gets five evenly spaced ticks;
 * otherwise the domain runs from 0 to the largest value, rounded up to a
 * round tick (from 0 to 1 when nothing is above 0).
 */
export function valueScale(values: readonly number[], range: [number, number], domain?: readonly [number, number]) {
  if (domain) {
    const scale = scaleLinear().domain(domain).range(range);
    const step = (domain[1] - domain[0]) / (TICK_COUNT - 1);
    return { scale, ticks: Array.from({ length: TICK_COUNT }, (_, i) => domain[0] + step * i) };
  }
  const finite = values.filter(Number.isFinite);
  const max = Math.max(0, ...finite);
  const min = Math.min(0, ...finite);
  const scale: ScaleLinear<number, number> = scaleLinear()
    .domain([min, max > min ? max : min + 1])
    .range(range)
    .nice(TICK_COUNT);
  return { scale, ticks: scale.ticks(TICK_COUNT) };
}

/** A tick's text: the number as the axis shows it (no grouping). */
export function tickText(value: number): string {
  return String(Math.round(value * 1e6) / 1e6);
}

/**
 * Splits a label into lines no wider than `width` pixels at `fontSize`,
 * breaking between words (a single long word keeps its line).
 */
export function wrapLines(text: string, width: number, fontSize: number): string[] {
  const perLine = Math.max(1, Math.floor(width / (fontSize * 0.6)));
  const lines: string[] = [];
  for (const word of text.split(/\s+/).filter(Boolean)) {
    const last = lines.length - 1;
    if (last >= 0 && lines[last].length + 1 + word.length <= perLine) lines[last] += ` ${word}`;
    else lines.push(word);
  }
  return lines.length > 0 ? lines : [""];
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

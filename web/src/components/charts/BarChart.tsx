import { useLayoutEffect, useRef, useState } from "react";
import { ChartFrame } from "./ChartFrame";
import {
  AXIS_COLOR,
  GRID_COLOR,
  MARGIN,
  TICK_LABEL_OFFSET,
  TICK_SIZE,
  VALUE_AXIS_HEIGHT,
  acrossValueScale,
  barPath,
  lineDirection,
  plotTop,
  tickLabelRoom,
  tickText,
  valueAxisWidth,
  valueScale,
  wrapLines,
} from "./axis";
import { useFontsVersion } from "./measure";
import { DefaultTooltip, useHover, type TooltipContent, type TooltipEntry } from "./tooltip";

export interface BarSeries {
  /** The row field that gives the bar's length. */
  key: string;
  /** The name in the legend and the tooltip; the key when missing. */
  name?: string;
  color: string;
  /** The value axis of a series of vertical bars: the left one unless "right". */
  axis?: "left" | "right";
}

export interface ValueAxis {
  /** A fixed range; from 0 to the largest value, rounded, when missing. */
  domain?: readonly [number, number];
  fontSize?: number;
}

export interface BarChartProps<R extends object> {
  width: number;
  height: number;
  rows: readonly R[];
  /** The row field named along the category axis and in the tooltip's title. */
  categoryKey: keyof R & string;
  /**
   * The row field that holds the category's whole name, given as each
   * label's SVG title (for labels cut to fit); the category itself when missing.
   */
  titleKey?: keyof R & string;
  series: readonly BarSeries[];
  /** "horizontal": categories down the side, bars growing rightwards; "vertical": categories along the bottom. */
  direction: "horizontal" | "vertical";
  /**
   * The category axis: its width beside horizontal bars or its height under
   * vertical ones, its text size, and labels turned 45 degrees back, anchored
   * at their end, when `slanted`.
   */
  categoryAxis: { size: number; fontSize: number; slanted?: boolean };
  valueAxis?: ValueAxis;
  /** A second value axis, on the right of vertical bars. */
  rightAxis?: ValueAxis;
  /** Rounds the bars' far corners by 4 pixels. */
  rounded?: boolean;
  /** A legend under the chart, `gap` pixels below the axis; the chart leaves it the lines it takes. */
  legend?: { gap: number };
  tooltip?: TooltipContent;
}

/** A legend line's height, reserved until the legend has been measured. */
const LEGEND_LINE = 24;
/** Lines of a label beside horizontal bars; a longer one ends in an ellipsis. */
const LABEL_LINES = 2;
const RADIUS = 4;
/** Share of a category's band left empty on each side of its bars, and the gap between a category's bars. */
const CATEGORY_GAP = 0.1;
const BAR_GAP = 4;
const TICK_FONT_SIZE = 12;

const numberOf = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const clamp = (value: number, [a, b]: number[]) => Math.min(Math.max(value, Math.min(a, b)), Math.max(a, b));

/**
 * The height of the element `ref` holds (the legend), measured before the
 * first paint and again whenever it changes (a narrower box wraps it onto
 * more lines); `fallback` while it has none (no layout, as under test).
 */
function useMeasuredHeight(fallback: number) {
  const ref = useRef<HTMLUListElement>(null);
  const [height, setHeight] = useState(fallback);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setHeight(element.getBoundingClientRect().height || fallback);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [fallback]);
  return { ref, height };
}

/**
 * A bar chart over rows, one bar per series and row: dashed grid, axes, a
 * tooltip for the category under the pointer (over its whole band), and an
 * optional legend in the series' order. Every bar is drawn, a zero-length one
 * too, so that a chart always holds rows x series bars; a value outside a
 * fixed axis is drawn to the axis's end (the tooltip keeps the value). A value
 * axis shows as many ticks as its labels have room for, and category labels
 * are cut to their room with an ellipsis, their whole name in their title.
 */
export function BarChart<R extends object>({
  width,
  height,
  rows,
  categoryKey,
  titleKey,
  series,
  direction,
  categoryAxis,
  valueAxis = {},
  rightAxis,
  rounded = false,
  legend,
  tooltip = DefaultTooltip,
}: BarChartProps<R>) {
  const { hoveredIndex, track, leave, box } = useHover(width);
  // Labels are measured with the fonts there are: a font that arrives redraws them.
  useFontsVersion();
  const horizontal = direction === "horizontal";
  const measured = useMeasuredHeight(legend ? legend.gap + LEGEND_LINE : 0);
  const legendHeight = legend ? measured.height : 0;
  const field = (row: R, key: string) => (row as Record<string, unknown>)[key];
  const valuesOf = (side: "left" | "right") =>
    series.filter((s) => (s.axis ?? "left") === side).flatMap((s) => rows.map((row) => numberOf(field(row, s.key))));
  const fontOf = (axis: ValueAxis) => axis.fontSize ?? TICK_FONT_SIZE;
  // Value axes run left to right under horizontal bars and bottom to top beside vertical ones. Under
  // horizontal bars the axis gives up what its end labels would overhang the chart's box; beside
  // vertical ones it is as wide as its widest label, and starts below the top label's reach: the plot
  // takes what room is left.
  let plot: { left: number; right: number; top: number; bottom: number };
  let left: ReturnType<typeof valueScale>;
  let right: ReturnType<typeof valueScale> | null = null;
  if (horizontal) {
    const bottom = height - MARGIN - VALUE_AXIS_HEIGHT - legendHeight;
    left = acrossValueScale(valuesOf("left"), [MARGIN + categoryAxis.size, width - MARGIN], [0, width], valueAxis.domain, fontOf(valueAxis));
    const [from, to] = left.scale.range();
    plot = { left: from, right: to, top: MARGIN, bottom };
    if (rightAxis) right = valueScale(valuesOf("right"), [from, to], rightAxis.domain, tickLabelRoom(true, fontOf(rightAxis)));
  } else {
    const top = plotTop([fontOf(valueAxis), ...(rightAxis ? [fontOf(rightAxis)] : [])]);
    const bottom = height - MARGIN - categoryAxis.size - legendHeight;
    left = valueScale(valuesOf("left"), [bottom, top], valueAxis.domain, tickLabelRoom(false, fontOf(valueAxis)));
    if (rightAxis) right = valueScale(valuesOf("right"), [bottom, top], rightAxis.domain, tickLabelRoom(false, fontOf(rightAxis)));
    const from = MARGIN + valueAxisWidth(left.ticks, fontOf(valueAxis));
    const to = width - MARGIN - (right && rightAxis ? valueAxisWidth(right.ticks, fontOf(rightAxis)) : 0);
    plot = { left: from, right: Math.max(from, to), top, bottom };
  }

  const start = horizontal ? plot.top : plot.left;
  const band = ((horizontal ? plot.bottom : plot.right) - start) / Math.max(1, rows.length);
  const group = band * (1 - 2 * CATEGORY_GAP);
  const gap = series.length > 1 && group - BAR_GAP * (series.length - 1) >= series.length ? BAR_GAP : 0;
  const thickness = (group - gap * (series.length - 1)) / Math.max(1, series.length);
  const centre = (i: number) => start + band * (i + 0.5);
  const radii: [number, number, number, number] = !rounded ? [0, 0, 0, 0] : horizontal ? [0, RADIUS, RADIUS, 0] : [RADIUS, RADIUS, 0, 0];

  const labelOf = (row: R) => String(field(row, categoryKey) ?? "");
  const titleOf = (row: R) => String(field(row, titleKey ?? categoryKey) ?? "") || labelOf(row);
  const entriesOf = (row: R): TooltipEntry[] =>
    series.map((s) => ({ name: s.name ?? s.key, value: field(row, s.key), color: s.color, dataKey: s.key, payload: row }));
  const valueTicks = left.ticks;
  const dash = "3 3";

  return (
    <>
      <svg width={width} height={height - legendHeight} className="block overflow-visible" onMouseLeave={leave}>
        <g stroke={GRID_COLOR} strokeDasharray={dash}>
          {valueTicks.map((tick) => {
            const at = left.scale(tick);
            return horizontal ? (
              <line key={`v${tick}`} x1={at} x2={at} y1={plot.top} y2={plot.bottom} />
            ) : (
              <line key={`v${tick}`} x1={plot.left} x2={plot.right} y1={at} y2={at} />
            );
          })}
          {rows.map((_, i) =>
            horizontal ? (
              <line key={`c${i}`} x1={plot.left} x2={plot.right} y1={centre(i)} y2={centre(i)} />
            ) : (
              <line key={`c${i}`} x1={centre(i)} x2={centre(i)} y1={plot.top} y2={plot.bottom} />
            ),
          )}
        </g>
        {rows.map((row, i) => {
          const label = field(row, categoryKey);
          const hover = track(i, entriesOf(row), label);
          const from = start + band * i;
          return (
            <rect
              key={i}
              data-band=""
              {...(horizontal
                ? { x: plot.left, y: from, width: Math.max(0, plot.right - plot.left), height: band }
                : { x: from, y: plot.top, width: band, height: Math.max(0, plot.bottom - plot.top) })}
              fill={hoveredIndex === i ? "#cccccc" : "transparent"}
              fillOpacity={0.5}
              onMouseEnter={hover}
              onMouseMove={hover}
            />
          );
        })}
        {series.map((s) => {
          const scale = (s.axis === "right" && right ? right : left).scale;
          const domain = scale.domain();
          const [zero] = domain;
          return (
            <g key={s.key} fill={s.color} pointerEvents="none">
              {rows.map((row, i) => {
                const offset = start + band * (i + CATEGORY_GAP) + (thickness + gap) * series.indexOf(s);
                const base = scale(Math.max(0, zero));
                const end = scale(clamp(numberOf(field(row, s.key)), domain));
                const d = horizontal
                  ? barPath(Math.min(base, end), offset, Math.abs(end - base), thickness, radii)
                  : barPath(offset, Math.min(base, end), thickness, Math.abs(end - base), radii);
                return <path key={i} data-bar="" d={d} />;
              })}
            </g>
          );
        })}
        <g fill={AXIS_COLOR} stroke="none">
          {horizontal ? (
            <>
              <ValueTicks scale={left} axis={valueAxis} at={(tick) => ({ x: left.scale(tick), y: plot.bottom + TICK_LABEL_OFFSET, dy: "0.71em", anchor: "middle" })} />
              <line x1={plot.left} x2={plot.right} y1={plot.bottom} y2={plot.bottom} stroke={AXIS_COLOR} />
              <line x1={plot.left} x2={plot.left} y1={plot.top} y2={plot.bottom} stroke={AXIS_COLOR} />
              {rows.map((row, i) => {
                const { lines, rightToLeft } = wrapLines(labelOf(row), categoryAxis.size - TICK_SIZE - 4, categoryAxis.fontSize, LABEL_LINES);
                const laidOut = lineDirection(rightToLeft, "end");
                const lineHeight = categoryAxis.fontSize * 1.2;
                const top = centre(i) - ((lines.length - 1) * lineHeight) / 2;
                // A text element per line: the engine orders the characters of one element as one
                // paragraph, which would mix the lines of a name read right to left.
                return (
                  <g key={i} data-label="">
                    <title>{titleOf(row)}</title>
                    {lines.map((line, j) => (
                      <text key={j} x={plot.left - TICK_LABEL_OFFSET} y={top + j * lineHeight} dy="0.355em" {...laidOut} fontSize={categoryAxis.fontSize}>
                        {line}
                      </text>
                    ))}
                  </g>
                );
              })}
            </>
          ) : (
            <>
              <ValueTicks scale={left} axis={valueAxis} at={(tick) => ({ x: plot.left - TICK_LABEL_OFFSET, y: left.scale(tick), dy: "0.355em", anchor: "end" })} />
              {right && rightAxis && (
                <>
                  <ValueTicks scale={right} axis={rightAxis} at={(tick) => ({ x: plot.right + TICK_LABEL_OFFSET, y: right.scale(tick), dy: "0.355em", anchor: "start" })} />
                  <line x1={plot.right} x2={plot.right} y1={plot.top} y2={plot.bottom} stroke={AXIS_COLOR} />
                </>
              )}
              <line x1={plot.left} x2={plot.right} y1={plot.bottom} y2={plot.bottom} stroke={AXIS_COLOR} />
              <line x1={plot.left} x2={plot.left} y1={plot.top} y2={plot.bottom} stroke={AXIS_COLOR} />
              {rows.map((row, i) => {
                const x = centre(i);
                const y = plot.bottom + TICK_LABEL_OFFSET;
                // A slanted label runs down at 45 degrees within the axis's height; a straight one spans its band.
                const room = categoryAxis.slanted ? (categoryAxis.size - TICK_LABEL_OFFSET) * Math.SQRT2 - categoryAxis.fontSize : band;
                const { lines, rightToLeft } = wrapLines(labelOf(row), room, categoryAxis.fontSize, 1);
                return (
                  <g key={i} data-label="">
                    <title>{titleOf(row)}</title>
                    <text
                      x={x}
                      y={y}
                      dy={categoryAxis.slanted ? "0.355em" : "0.71em"}
                      {...lineDirection(rightToLeft, categoryAxis.slanted ? "end" : "middle")}
                      transform={categoryAxis.slanted ? `rotate(-45 ${x} ${y})` : undefined}
                      fontSize={categoryAxis.fontSize}
                    >
                      {lines[0]}
                    </text>
                  </g>
                );
              })}
            </>
          )}
        </g>
      </svg>
      {legend && (
        <ul ref={measured.ref} data-legend="" className="flex flex-wrap items-center justify-center gap-x-4 text-sm" style={{ paddingTop: legend.gap }}>
          {series.map((s) => (
            <li key={s.key} className="flex items-center gap-1" style={{ color: s.color }}>
              <svg width={14} height={14} aria-hidden="true">
                <rect width={14} height={14} fill={s.color} />
              </svg>
              {s.name ?? s.key}
            </li>
          ))}
        </ul>
      )}
      {box(tooltip)}
    </>
  );
}

function ValueTicks({
  scale,
  axis,
  at,
}: {
  scale: ReturnType<typeof valueScale>;
  axis: ValueAxis;
  at: (tick: number) => { x: number; y: number; dy: string; anchor: "start" | "middle" | "end" };
}) {
  return (
    <>
      {scale.ticks.map((tick) => {
        const place = at(tick);
        return (
          <text key={tick} data-tick="" x={place.x} y={place.y} dy={place.dy} textAnchor={place.anchor} fontSize={axis.fontSize ?? TICK_FONT_SIZE}>
            {tickText(tick)}
          </text>
        );
      })}
    </>
  );
}

/** A bar chart as wide as its panel, of a fixed height. */
export function PanelBarChart<R extends object>(props: Omit<BarChartProps<R>, "width">) {
  return <ChartFrame height={props.height}>{(width) => <BarChart {...props} width={width} />}</ChartFrame>;
}

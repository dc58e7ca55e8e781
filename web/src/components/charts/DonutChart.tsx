import { arc } from "d3-shape";
import { DefaultTooltip, useHover, type TooltipContent } from "./tooltip";

export interface DonutSlice {
  name: string;
  value: number;
  color: string;
}

export interface DonutChartProps {
  width: number;
  height: number;
  slices: readonly DonutSlice[];
  innerRadius: number;
  outerRadius: number;
  /** Degrees left empty after every slice. */
  paddingAngle?: number;
  /** Writes each slice's value beside it, on a line from its edge, in its colour. */
  labels?: boolean;
  tooltip?: TooltipContent;
}

const LABEL_OFFSET = 20;
const RADIANS = Math.PI / 180;

/**
 * The slices' angles, in degrees counter-clockwise from three o'clock, each
 * slice's share of the circle less the padding that follows it. A slice
 * alone has no neighbour to keep apart from: it takes the whole ring. A value
 * that is not finite, or not above 0, has no slice; shares are taken of the
 * largest value, so that values whose sum is past the largest number still
 * share the ring.
 */
export function sliceAngles(values: readonly number[], paddingAngle: number): { start: number; end: number }[] {
  const largest = Math.max(0, ...values.filter(Number.isFinite));
  const shares = values.map((v) => (Number.isFinite(v) && v > 0 ? v / largest : 0));
  const total = shares.reduce((sum, v) => sum + v, 0);
  const shown = shares.filter((v) => v > 0).length;
  const padding = shown > 1 ? paddingAngle : 0;
  const free = Math.max(0, 360 - shown * padding);
  let at = 0;
  return shares.map((share) => {
    const sweep = total > 0 && share > 0 ? (share / total) * free : 0;
    const slice = { start: at, end: at + sweep };
    if (sweep > 0) at += sweep + padding;
    return slice;
  });
}

/**
 * A donut chart of slices in their colours, centred in its box, with the
 * default tooltip per slice; values that are not finite count as 0.
 */
export function DonutChart({ width, height, slices, innerRadius, outerRadius, paddingAngle = 3, labels = false, tooltip = DefaultTooltip }: DonutChartProps) {
  const { track, leave, box } = useHover(width);
  const cx = width / 2;
  const cy = height / 2;
  const angles = sliceAngles(
    slices.map((slice) => slice.value),
    paddingAngle,
  );
  // d3 measures angles clockwise from twelve o'clock, in radians.
  const toD3 = (degrees: number) => Math.PI / 2 - degrees * RADIANS;
  const sector = arc<{ start: number; end: number }>()
    .innerRadius(innerRadius)
    .outerRadius(outerRadius)
    .startAngle((a) => toD3(a.start))
    .endAngle((a) => toD3(a.end));
  const point = (degrees: number, radius: number) => [cx + radius * Math.cos(degrees * RADIANS), cy - radius * Math.sin(degrees * RADIANS)] as const;

  return (
    <>
      <svg width={width} height={height} className="block overflow-visible" onMouseLeave={leave}>
        {slices.map((slice, i) => {
          const hover = track(i, [{ name: slice.name, value: slice.value, color: slice.color, payload: slice }]);
          return (
            <path
              key={slice.name}
              data-slice=""
              d={sector(angles[i]) ?? ""}
              transform={`translate(${cx} ${cy})`}
              fill={slice.color}
              stroke="#ffffff"
              onMouseEnter={hover}
              onMouseMove={hover}
            />
          );
        })}
        {labels &&
          slices.map((slice, i) => {
            // A value with no slice has no place on the ring (the legend names it).
            if (angles[i].end === angles[i].start) return null;
            const middle = (angles[i].start + angles[i].end) / 2;
            const [x1, y1] = point(middle, outerRadius);
            const [x2, y2] = point(middle, outerRadius + LABEL_OFFSET);
            return (
              <g key={slice.name} pointerEvents="none">
                <line x1={x1} y1={y1} x2={x2} y2={y2} stroke={slice.color} />
                <text x={x2} y={y2} fill={slice.color} textAnchor={x2 > cx ? "start" : "end"} dominantBaseline="central" fontSize={12}>
                  {slice.value}
                </text>
              </g>
            );
          })}
      </svg>
      {box(tooltip)}
    </>
  );
}

import { useState, type MouseEvent, type ReactNode } from "react";

/** One series' line of a tooltip. */
export interface TooltipEntry {
  name: string;
  value: unknown;
  color?: string;
  dataKey?: string;
  /** The row or slice under the pointer. */
  payload: unknown;
}

/** What a chart hands its tooltip while something is hovered. */
export interface ChartTooltipProps {
  active?: boolean;
  payload?: readonly TooltipEntry[];
  label?: unknown;
}

export type TooltipContent = (props: ChartTooltipProps) => ReactNode;

/** The plain tooltip: the label when there is one, then "name : value" per series in its colour. */
export function DefaultTooltip({ active, payload, label }: ChartTooltipProps) {
  if (!active || !payload || payload.length === 0) return null;
  return (
    <div className="whitespace-nowrap border border-[#cccccc] bg-white p-2.5 text-sm">
      {label !== undefined && label !== "" && <p className="mb-1">{String(label)}</p>}
      {payload.map((entry, i) => (
        <p key={i} style={{ color: entry.color }}>
          {`${entry.name} : ${String(entry.value)}`}
        </p>
      ))}
    </div>
  );
}

interface Hovered {
  entries: readonly TooltipEntry[];
  label?: unknown;
  x: number;
  y: number;
  /** The category index or slice under the pointer. */
  index: number;
}

/**
 * The hovered part of a chart and the tooltip box that follows the pointer,
 * 10 pixels off it, on its left in the right half of the chart.
 */
export function useHover(width: number) {
  const [hovered, setHovered] = useState<Hovered | null>(null);
  const track =
    (index: number, entries: readonly TooltipEntry[], label?: unknown) =>
    (event: MouseEvent<Element>) => {
      const box = (event.currentTarget as Element).closest("[data-chart]")?.getBoundingClientRect();
      setHovered({ index, entries, label, x: event.clientX - (box?.left ?? 0), y: event.clientY - (box?.top ?? 0) });
    };
  const leave = () => setHovered(null);
  const box = (content: TooltipContent) =>
    hovered && (
      <div
        data-tooltip=""
        className="pointer-events-none absolute z-10"
        style={{
          top: hovered.y + 10,
          ...(hovered.x > width / 2 ? { right: width - hovered.x + 10 } : { left: hovered.x + 10 }),
        }}
      >
        {content({ active: true, payload: hovered.entries, label: hovered.label })}
      </div>
    );
  return { hoveredIndex: hovered?.index ?? null, track, leave, box };
}

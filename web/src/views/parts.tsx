// Small pieces the tab views share: the no-report block, badges, bars,
// ranking medals, the search field and the sort list.

import type { ReactNode } from "react";
import { Search, type LucideIcon } from "lucide-react";
import { ChartFrame, DonutChart, type ChartTooltipProps } from "../components/charts";
import { PALETTE, formatGrouped, formatPercent, formatPlain, medalColor, type RankedVendor, rateColor, type ColorFamily } from "../lib/report";
import type { ScoreSlice } from "./dashboard";
import { barWidth, recordOf, textOf } from "../lib/read";

/** The centred block a tab shows while no report is loaded. */
export function NoReport({ view, icon: Icon, title, line }: { view: string; icon: LucideIcon; title?: string; line: string }) {
  return (
    <div data-view={view} className="flex h-96 flex-col items-center justify-center text-center text-gray-400">
      <Icon className="mb-4 h-16 w-16" />
      {title && <h2 className="mb-2 text-xl font-semibold">{title}</h2>}
      <p>{line}</p>
    </div>
  );
}

/** The centred text of an empty list, under its icon. */
export function EmptyList({ icon: Icon, text }: { icon: LucideIcon; text: string }) {
  return (
    <div className="flex flex-col items-center justify-center py-12 text-gray-400">
      <Icon className="mb-3 h-12 w-12" />
      <p>{text}</p>
    </div>
  );
}

/** A rounded label on the pale shade of a colour, its text in the dark shade. */
export function Badge({ color, className = "", children }: { color: ColorFamily; className?: string; children: ReactNode }) {
  const shades = PALETTE[color];
  return (
    <span
      className={`inline-flex items-center rounded-full px-2.5 py-0.5 text-xs font-semibold ${className}`}
      style={{ backgroundColor: shades.pale, color: shades.dark }}
    >
      {children}
    </span>
  );
}

/** A completion rate in the percent form on a badge of its `rateColor`. */
export function RateBadge({ rate }: { rate: number }) {
  return (
    <Badge color={rateColor(rate)} className="shrink-0">
      {formatPercent(rate)}
    </Badge>
  );
}

/** A rounded bar on a gray track, filled to `percent` (clipped to the track). */
export function ProgressBar({ percent, color, height }: { percent: number; color: string; height: 6 | 8 }) {
  return (
    <div className={`w-full overflow-hidden rounded-full bg-gray-200 ${height === 6 ? "h-1.5" : "h-2"}`}>
      <div className="h-full rounded-full" style={{ width: barWidth(percent), backgroundColor: color }} />
    </div>
  );
}

/** A circle in the medal colour of a 1-based ranking position, showing it. */
export function Medal({ position, size }: { position: number; size: 28 | 32 }) {
  return (
    <span
      className={`flex shrink-0 items-center justify-center rounded-full text-sm font-bold text-white ${
        size === 28 ? "h-7 w-7" : "h-8 w-8"
      }`}
      style={{ backgroundColor: medalColor(position) }}
    >
      {position}
    </span>
  );
}

/** A search field with its icon. */
export function SearchField({
  value,
  onChange,
  placeholder,
  className = "",
}: {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  className?: string;
}) {
  return (
    <div className={`relative ${className}`}>
      <Search className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-gray-400" />
      <input
        type="text"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder={placeholder}
        className="w-full rounded-lg border border-gray-200 bg-white py-2 pl-9 pr-3 text-sm focus:border-[#3b82f6]"
      />
    </div>
  );
}

/** A drop-down list of sort keys with their option texts; `label` names it. */
export function SortSelect<K extends string>({
  value,
  options,
  onChange,
  label,
}: {
  value: K;
  options: readonly { key: K; label: string }[];
  onChange: (key: K) => void;
  label: string;
}) {
  return (
    <select
      value={value}
      onChange={(event) => onChange(event.target.value as K)}
      aria-label={label}
      className="rounded-lg border border-gray-200 bg-white px-3 py-2 text-sm focus:border-[#3b82f6]"
    >
      {options.map((option) => (
        <option key={option.key} value={option.key}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

/** A white panel with a title line. */
export function Panel({ title, action, className = "", children }: { title: ReactNode; action?: ReactNode; className?: string; children: ReactNode }) {
  return (
    <section className={`rounded-2xl border border-gray-100 bg-white p-6 shadow-sm ${className}`}>
      <div className="mb-4 flex items-center justify-between gap-2">
        <h3 className="flex items-center gap-2 font-semibold text-gray-900">{title}</h3>
        {action}
      </div>
      {children}
    </section>
  );
}

/** The title line of a list tab: its title, a count under it, and its controls. */
export function ListHeader({ title, count, children }: { title: string; count: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-4 md:flex-row md:items-center md:justify-between">
      <div>
        <h2 className="text-2xl font-bold text-gray-900">{title}</h2>
        <p className="text-gray-500">{count}</p>
      </div>
      <div className="flex flex-wrap items-center gap-3">{children}</div>
    </div>
  );
}

const RATE_KEYS: readonly unknown[] = ["visibilité", "disponibilité", "conformité"];

/**
 * A product's tooltip: its full name (or the category label), then one line
 * per series in the series' colour. With `rates`, a line ends in "%" when its
 * series is a rate.
 */
export function ProductTooltip({ active, payload, label, rates = false }: ChartTooltipProps & { rates?: boolean }) {
  if (!active || !payload || payload.length === 0) return null;
  const row = recordOf<{ fullName: unknown }>(payload[0].payload);
  return (
    <div className="rounded-lg border border-gray-200 bg-white p-3 text-sm shadow-lg">
      <p className={`mb-1 text-gray-900 ${rates ? "font-semibold" : "font-bold"}`}>{textOf(row.fullName) || textOf(label)}</p>
      {payload.map((entry, i) => {
        const name = textOf(entry.name);
        const value = typeof entry.value === "number" ? formatGrouped(entry.value) : textOf(entry.value);
        const unit = rates && (name.includes("%") || RATE_KEYS.includes(entry.dataKey)) ? "%" : "";
        return (
          <p key={i} style={{ color: entry.color }}>
            {`${name}: ${value}${unit}`}
          </p>
        );
      })}
    </div>
  );
}

// The score donut and its legend; the dashboard and the analytics tab draw it
// at their own sizes.
export function ScoreDonut({
  slices,
  height,
  innerRadius,
  outerRadius,
  labels = false,
  legendClassName,
}: {
  slices: ScoreSlice[];
  height: number;
  innerRadius: number;
  outerRadius: number;
  labels?: boolean;
  legendClassName: string;
}) {
  return (
    <>
      <ChartFrame height={height}>
        {(width) => (
          <DonutChart width={width} height={height} slices={slices} innerRadius={innerRadius} outerRadius={outerRadius} paddingAngle={3} labels={labels} />
        )}
      </ChartFrame>
      <div className={legendClassName}>
        {slices.map((slice) => (
          <div key={slice.name} className="flex items-center gap-2 text-sm text-gray-700">
            <span className="h-3 w-3 shrink-0 rounded-full" style={{ backgroundColor: slice.color }} />
            <span>{`${slice.name}: ${formatPlain(slice.value)}`}</span>
          </div>
        ))}
      </div>
    </>
  );
}

// One line of a vendor ranking: medal, name and market, then the figure the
// list ranks by.
export function RankedVendorRow({
  vendor,
  position,
  medalSize,
  children,
}: {
  vendor: Partial<RankedVendor>;
  position: number;
  medalSize: 28 | 32;
  children: ReactNode;
}) {
  return (
    <li className="flex items-center gap-3 rounded-xl p-2 hover:bg-gray-50">
      <Medal position={position} size={medalSize} />
      <div className="min-w-0 flex-1">
        <p dir="auto" className="truncate text-left text-sm font-medium text-gray-900">{textOf(vendor.name)}</p>
        <p dir="auto" className="truncate text-left text-xs text-gray-500">{textOf(vendor.market_name)}</p>
      </div>
      {children}
    </li>
  );
}

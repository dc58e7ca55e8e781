import type { ReactNode } from "react";
import { TrendingDown, TrendingUp, type LucideIcon } from "lucide-react";
import { PALETTE, formatFixed } from "../lib/report";

export interface StatCardProps {
  icon: LucideIcon;
  label: string;
  /** Already formatted. */
  value: ReactNode;
  /** A change against the previous month; no change line without it. */
  change?: number;
  changeLabel?: string;
  subLabel?: string;
  /** The change is in percentage points (" pts") rather than percent ("%"). */
  percent?: boolean;
}

/** The analytics counter card. */
export function StatCard({ icon: Icon, label, value, change, changeLabel, subLabel, percent = false }: StatCardProps) {
  const rising = change !== undefined && change >= 0;
  const Trend = rising ? TrendingUp : TrendingDown;
  return (
    <div className="rounded-2xl border border-gray-100 bg-white p-5 shadow-sm">
      <div className="flex items-center gap-3">
        <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-gray-100 text-gray-600">
          <Icon className="h-5 w-5" />
        </span>
        <span className="text-sm text-gray-500">{label}</span>
      </div>
      <p className="mt-3 text-3xl font-bold text-gray-900">{value}</p>
      {change !== undefined && (
        <p className="mt-2 flex flex-wrap items-center gap-x-1 text-sm" style={{ color: rising ? PALETTE.emerald.deep : PALETTE.red.deep }}>
          <Trend className="h-4 w-4 shrink-0" />
          <span className="whitespace-nowrap font-medium">{`${rising ? "+" : ""}${formatFixed(change)}${percent ? " pts" : "%"}`}</span>
          {changeLabel && <span className="text-gray-500">{changeLabel}</span>}
        </p>
      )}
      {subLabel && <p className="mt-1 text-sm text-gray-500">{subLabel}</p>}
    </div>
  );
}

import type { LucideIcon } from "lucide-react";
import { formatGrouped } from "../lib/report";

export interface KpiCardProps {
  label: string;
  value: number;
  subLabel: string;
  /** Top-left and bottom-right colours of the diagonal gradient. */
  gradient: readonly [string, string];
  icon: LucideIcon;
  onClick: () => void;
}

/** The dashboard's counter card: a gradient card that takes the click. */
export function KpiCard({ label, value, subLabel, gradient, icon: Icon, onClick }: KpiCardProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="relative flex min-w-0 cursor-pointer flex-col rounded-2xl p-4 text-left text-white shadow-md transition-shadow hover:shadow-xl xl:p-5"
      style={{ background: `linear-gradient(to bottom right, ${gradient[0]}, ${gradient[1]})` }}
    >
      <Icon className="absolute right-3 top-3 h-7 w-7 opacity-50 xl:right-4 xl:top-4 xl:h-9 xl:w-9" />
      <p className="pr-8 text-xs text-white/80 xl:pr-10 xl:text-sm">{label}</p>
      <p className="mt-1 whitespace-nowrap text-2xl font-bold xl:text-3xl">{formatGrouped(value)}</p>
      <p className="mt-1 text-xs text-white/60">{subLabel}</p>
    </button>
  );
}

import type { LucideIcon } from "lucide-react";
import { PALETTE, formatPercent } from "../lib/report";
import { barWidth } from "../lib/read";

export interface CriterionBarProps {
  icon: LucideIcon;
  label: string;
  value: number;
  color: "blue" | "emerald" | "orange";
}

/** One rate of a product card: a line of text over a bar on a pale track. */
export function CriterionBar({ icon: Icon, label, value, color }: CriterionBarProps) {
  const shades = PALETTE[color];
  return (
    <div>
      <div className="mb-1 flex items-center justify-between text-xs" style={{ color: shades.deep }}>
        <span className="flex items-center gap-1">
          <Icon className="h-3.5 w-3.5" /> {label}
        </span>
        <span className="font-semibold">{formatPercent(value)}</span>
      </div>
      <div className="h-2 w-full overflow-hidden rounded-full" style={{ backgroundColor: shades.pale }}>
        <div className="h-full rounded-full" style={{ width: barWidth(value), backgroundColor: shades.mid }} />
      </div>
    </div>
  );
}

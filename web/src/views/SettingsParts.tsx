// The settings tab's building blocks: the folding section card, the switch
// and the save button.

import { useRef, type ReactNode } from "react";
import { useFocusKeeper } from "../components/focusKeeper";
import { Check, ChevronDown, ChevronUp, RefreshCw, Save, type LucideIcon } from "lucide-react";

export type SectionId = "api" | "updates" | "data" | "import" | "appearance";

/** Header icon colours of the sections: the icon and its pale tile. */
export const SECTION_COLORS = {
  blue: { icon: "#2563eb", tile: "#dbeafe" },
  green: { icon: "#16a34a", tile: "#dcfce7" },
  emerald: { icon: "#059669", tile: "#d1fae5" },
  orange: { icon: "#ea580c", tile: "#ffedd5" },
  purple: { icon: "#9333ea", tile: "#f3e8ff" },
} as const;

export function SectionCard({
  id,
  title,
  subtitle,
  icon: Icon,
  color,
  open,
  onToggle,
  children,
}: {
  id: SectionId;
  title: string;
  subtitle: string;
  icon: LucideIcon;
  color: keyof typeof SECTION_COLORS;
  open: boolean;
  onToggle: (id: SectionId) => void;
  children: ReactNode;
}) {
  const shades = SECTION_COLORS[color];
  const Chevron = open ? ChevronUp : ChevronDown;
  // A control of the section that disables itself or goes (a row deleted, a
  // list reloading, a phase of the import ended) leaves the focus in the
  // section: on its nearest control, else on its header.
  const header = useRef<HTMLButtonElement>(null);
  const keeper = useFocusKeeper(header);
  return (
    <section ref={keeper} data-section={id} className="overflow-hidden rounded-2xl border border-gray-200 bg-white shadow-sm">
      <button
        ref={header}
        type="button"
        aria-expanded={open}
        aria-controls={`settings-${id}`}
        onClick={() => onToggle(id)}
        // The card clips what overflows it: the focus ring is drawn inside.
        className={`flex w-full items-center gap-4 p-5 text-left transition-colors hover:bg-gray-50 focus-ring-inset ${
          open ? "rounded-t-2xl" : "rounded-2xl"
        }`}
      >
        <span
          className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl"
          style={{ backgroundColor: shades.tile, color: shades.icon }}
          data-testid="section-icon"
        >
          <Icon className="h-5 w-5" />
        </span>
        <span className="min-w-0 flex-1">
          <span className="block font-semibold text-gray-900">{title}</span>
          <span className="block truncate text-sm text-gray-500">{subtitle}</span>
        </span>
        <Chevron className="h-5 w-5 shrink-0 text-gray-400" data-testid={open ? "chevron-up" : "chevron-down"} />
      </button>
      {open && (
        <div id={`settings-${id}`} className="space-y-5 border-t border-gray-100 p-5">
          {children}
        </div>
      )}
    </section>
  );
}

/** An on/off switch; `onColor` when on, grey when off. */
export function Switch({
  checked,
  onChange,
  onColor,
  label,
  small = false,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  onColor: string;
  label: string;
  small?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      onClick={() => onChange(!checked)}
      className={`relative inline-flex shrink-0 items-center rounded-full transition-colors ${small ? "h-5 w-9" : "h-6 w-11"}`}
      style={{ backgroundColor: checked ? onColor : "#d1d5db" }}
    >
      <span
        className={`inline-block rounded-full bg-white shadow transition-transform ${
          small ? "h-4 w-4" : "h-5 w-5"
        } ${checked ? (small ? "translate-x-4.5" : "translate-x-5.5") : "translate-x-0.5"}`}
      />
    </button>
  );
}

/** A title and its line, with a switch at the right (the switch is named after the title). */
export function SwitchRow({
  title,
  line,
  checked,
  onChange,
  onColor,
  small = false,
}: {
  title: string;
  line: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  onColor: string;
  small?: boolean;
}) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="min-w-0">
        <p className="font-medium text-gray-900">{title}</p>
        <p className="text-sm text-gray-500">{line}</p>
      </div>
      <Switch checked={checked} onChange={onChange} onColor={onColor} label={title} small={small} />
    </div>
  );
}

/** The save button of the API and appearance sections. */
export function SaveButton({ saving, saved, onSave }: { saving: boolean; saved: boolean; onSave: () => void }) {
  const Icon = saving ? RefreshCw : saved ? Check : Save;
  return (
    <button
      type="button"
      onClick={onSave}
      disabled={saving}
      className="flex items-center gap-2 rounded-xl bg-[#2563eb] px-5 py-2.5 text-sm font-medium text-white transition-colors hover:bg-[#1d4ed8] disabled:cursor-not-allowed disabled:opacity-60"
    >
      <Icon className={`h-4 w-4 ${saving ? "animate-spin" : ""}`} />
      {saved ? "Sauvegardé" : "Enregistrer"}
    </button>
  );
}

/** A turning refresh icon, for what is on its way. */
export function Spinner({ className = "h-6 w-6" }: { className?: string }) {
  return <RefreshCw className={`animate-spin text-gray-400 ${className}`} data-testid="spinner" />;
}

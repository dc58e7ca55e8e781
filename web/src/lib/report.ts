// The monthly report document as the page reads it, and the display helpers
// every view uses. The document arrives without validation: any field may be
// missing, null or of another JSON type, so views read numbers through
// `toNumber` and fall back to empty objects, lists and texts.

/** A JSON value that should hold a number (or a text that starts with one). */
export type NumberLike = unknown;
/** A JSON number or string naming an element of a list. */
export type Key = number | string;

export type PeriodKey = "1-10" | "11-20" | "21-fin";

/** The three ten-day periods of a month, always in this order. */
export const PERIOD_KEYS: readonly PeriodKey[] = ["1-10", "11-20", "21-fin"];

export interface PeriodCount {
  noted?: NumberLike;
  total?: NumberLike;
}

export type PeriodCounts = Partial<Record<PeriodKey, PeriodCount>>;

export interface GlobalSummary {
  managed_vendors_count?: NumberLike;
  complete_vendors_count?: NumberLike;
  incomplete_vendors_count?: NumberLike;
  no_note_vendors_count?: NumberLike;
  completion_rate?: NumberLike;
  total_markets?: NumberLike;
  total_quantity_sold?: NumberLike;
  total_market_leaders?: NumberLike;
  avg_combined_score?: NumberLike;
  periods?: PeriodCounts;
}

export interface ScoreDistribution {
  excellent?: NumberLike;
  good?: NumberLike;
  average?: NumberLike;
  poor?: NumberLike;
}

export interface MonthOverMonth {
  quantity_sold_current?: NumberLike;
  quantity_growth_percent?: NumberLike;
  completion_rate_current?: NumberLike;
  completion_change?: NumberLike;
}

export interface RankedProduct {
  product_name?: string;
  total_quantity_sold?: NumberLike;
  visibility_rate?: NumberLike;
}

export interface RankedVendor {
  vendor_id?: Key;
  name?: string;
  market_name?: string;
  combined_score?: NumberLike;
  total_quantity_sold?: NumberLike;
}

export interface MarketStatistics {
  managed_vendors_count?: NumberLike;
  complete_vendors_count?: NumberLike;
  incomplete_vendors_count?: NumberLike;
  completion_rate?: NumberLike;
  total_quantity_sold?: NumberLike;
  avg_combined_score?: NumberLike;
}

/** A received or missing period list: a list, a JSON text or a comma list. */
export type PeriodList = unknown;

export interface Vendor {
  vendor_id?: Key;
  name?: string;
  matricule?: string;
  contact?: string;
  status?: string;
  received_periods?: PeriodList;
  missing_periods?: PeriodList;
  scores?: {
    combined_score?: NumberLike;
    total_quantity_sold?: NumberLike;
    qualitative_percentage?: NumberLike;
  };
  rankings?: { combined?: NumberLike };
}

export interface Market {
  market_id?: Key;
  market_name?: string;
  statistics?: MarketStatistics;
  vendors?: Vendor[];
}

export interface LeaderMarket {
  market_id?: Key;
  market_name?: string;
  statistics?: MarketStatistics & { periods?: PeriodCounts };
}

export interface MarketLeader {
  id?: Key;
  name?: string;
  email?: string;
  total?: {
    completion_rate?: NumberLike;
    managed_vendors_count?: NumberLike;
    complete_vendors_count?: NumberLike;
    incomplete_vendors_count?: NumberLike;
  };
  markets?: LeaderMarket[];
}

export interface Product {
  product_id?: Key;
  product_name?: string;
  global_stats?: {
    total_quantity_sold?: NumberLike;
    visibility_rate?: NumberLike;
    availability_rate?: NumberLike;
    conformity_rate?: NumberLike;
    avg_quantity_per_vendor?: NumberLike;
    vendors_count?: NumberLike;
  };
}

export interface ReportDocument {
  metadata?: { year?: unknown; month?: unknown };
  global_summary?: GlobalSummary;
  analytics?: { score_distribution?: ScoreDistribution; month_over_month?: MonthOverMonth };
  rankings?: {
    top_products?: RankedProduct[];
    top_vendors_combined?: RankedVendor[];
    top_vendors_quantity?: RankedVendor[];
  };
  markets?: Market[];
  market_leaders?: MarketLeader[];
  products?: Product[];
  _version?: string;
  meta?: { generated_at?: string };
}

// ---------------------------------------------------------------- statuses

export type VendorStatus = "complete" | "incomplete" | "no_note";
export type VendorFilter = "all" | VendorStatus;

export interface VendorStatusInfo {
  value: VendorStatus;
  /** Filter button label; the count follows between brackets. */
  filterLabel: string;
  /** Active-filter chip. */
  chip: string;
  /** Dashboard card label and sub-label. */
  cardLabel: string;
  cardSubLabel: string;
}

export const VENDOR_STATUSES: readonly VendorStatusInfo[] = [
  { value: "complete", filterLabel: "Complets", chip: "✓ Complets", cardLabel: "Complets", cardSubLabel: "3/3 périodes" },
  { value: "incomplete", filterLabel: "Incomplets", chip: "⚠ Incomplets", cardLabel: "Incomplets", cardSubLabel: "À compléter" },
  { value: "no_note", filterLabel: "Sans note", chip: "○ Sans note", cardLabel: "Sans Note", cardSubLabel: "À vérifier" },
];

// ------------------------------------------------------------------ palette

export type ColorFamily = "emerald" | "orange" | "red" | "rose" | "blue" | "purple" | "yellow" | "gray";
export type Shade = "pale" | "light" | "mid" | "deep" | "dark";

export const PALETTE: Record<ColorFamily, Partial<Record<Shade, string>>> = {
  emerald: { pale: "#d1fae5", mid: "#10b981", deep: "#059669", dark: "#047857" },
  orange: { pale: "#ffedd5", light: "#fb923c", mid: "#f97316", deep: "#ea580c", dark: "#c2410c" },
  red: { pale: "#fee2e2", mid: "#ef4444", deep: "#dc2626", dark: "#b91c1c" },
  rose: { pale: "#ffe4e6", dark: "#be123c" },
  blue: { pale: "#dbeafe", mid: "#3b82f6", deep: "#2563eb", dark: "#1d4ed8" },
  purple: { pale: "#f3e8ff", mid: "#a855f7", deep: "#9333ea", dark: "#7e22ce" },
  yellow: { mid: "#eab308" },
  gray: { pale: "#f3f4f6", light: "#d1d5db", mid: "#9ca3af", deep: "#6b7280", dark: "#374151" },
};

/** Colours of the four score bands. */
export const SCORE_BAND_COLORS = {
  excellent: "#10b981",
  good: "#3b82f6",
  average: "#f59e0b",
  poor: "#ef4444",
} as const;

// -------------------------------------------------------- display functions

/**
 * Reads a JSON value as a number: a text gives the decimal number it starts
 * with, other values their ordinary numeric conversion; missing, null, an
 * object or anything unreadable gives the fallback.
 */
export function toNumber(value: unknown, fallback = 0): number {
  if (value === undefined || value === null) return fallback;
  let n: number;
  if (typeof value === "string") {
    n = parseFloat(value);
  } else if (typeof value === "object" && !Array.isArray(value)) {
    return fallback;
  } else {
    try {
      n = Number(value);
    } catch {
      return fallback;
    }
  }
  return Number.isNaN(n) ? fallback : n;
}

function decimalsOf(decimals: unknown): number {
  const d = Math.trunc(toNumber(decimals, 1));
  return Math.min(100, Math.max(0, d));
}

/** Fixed form: exactly `decimals` digits after a point, ties away from zero. */
export function formatFixed(value: unknown, decimals: unknown = 1): string {
  const n = toNumber(value);
  const d = decimalsOf(decimals);
  // toFixed switches to an exponent from 1e21 on. A double that large is a
  // whole number, so its digits are those of the integer it holds.
  if (Number.isFinite(n) && Math.abs(n) >= 1e21) {
    return BigInt(n).toString() + (d > 0 ? "." + "0".repeat(d) : "");
  }
  return n.toFixed(d);
}

/** Percent form: the fixed form followed by "%". */
export function formatPercent(value: unknown, decimals: unknown = 1): string {
  return `${formatFixed(value, decimals)}%`;
}

/** Grouped form: the locale's digit grouping, at most three decimals. */
export function formatGrouped(value: unknown): string {
  return toNumber(value).toLocaleString();
}

/** Plain form: the shortest decimal text, with a point and no grouping. */
export function formatPlain(value: unknown): string {
  return String(toNumber(value));
}

/** Size text in "octets", "Ko" or "Mo" (1024 and 1048576 as divisors). */
export function formatBytes(size: number): string {
  if (size >= 1048576) return `${(size / 1048576).toFixed(2)} Mo`;
  if (size >= 1024) return `${(size / 1024).toFixed(2)} Ko`;
  return `${size} octets`;
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** Local date and time as dd/mm/yyyy hh:mm; the input when it is no date. */
export function formatDateTime(text: string): string {
  try {
    const date = new Date(text);
    if (Number.isNaN(date.getTime())) throw new RangeError("Invalid time value");
    return (
      `${pad2(date.getDate())}/${pad2(date.getMonth() + 1)}/${String(date.getFullYear()).padStart(4, "0")} ` +
      `${pad2(date.getHours())}:${pad2(date.getMinutes())}`
    );
  } catch {
    return text;
  }
}

export const MONTH_NAMES: readonly string[] = [
  "Janvier",
  "Février",
  "Mars",
  "Avril",
  "Mai",
  "Juin",
  "Juillet",
  "Août",
  "Septembre",
  "Octobre",
  "Novembre",
  "Décembre",
];

/** "Janvier" to "Décembre" for 1 to 12, else the empty text. */
export function monthName(month: unknown): string {
  if (typeof month !== "number" || !Number.isInteger(month) || month < 1 || month > 12) return "";
  return MONTH_NAMES[month - 1];
}

/** Reads a received or missing period list in any of its three forms. */
export function parsePeriods(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  if (typeof value !== "string") return [];
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return value
      .split(",")
      .map((piece) => piece.trim())
      .filter((piece) => piece !== "");
  }
}

/** Colour of a completion rate: emerald from 85, orange from 70, else red. */
export function rateColor(rate: number): "emerald" | "orange" | "red" {
  if (rate >= 85) return "emerald";
  if (rate >= 70) return "orange";
  return "red";
}

/** Colour of a qualitative percentage: emerald from 75, orange from 50, else red. */
export function qualitativeColor(percentage: number): "emerald" | "orange" | "red" {
  if (percentage >= 75) return "emerald";
  if (percentage >= 50) return "orange";
  return "red";
}

/** Badge colour of a 1-based ranking position. */
export function medalColor(position: number): string {
  if (position === 1) return PALETTE.yellow.mid!;
  if (position === 2) return PALETTE.gray.mid!;
  if (position === 3) return PALETTE.orange.light!;
  return PALETTE.gray.light!;
}

/** Initials of a leader name: the first letters of its first two words. */
export function initialsOf(name: unknown): string {
  const text = typeof name === "string" ? name : name === undefined || name === null ? "" : String(name);
  return (text || "NN")
    .split(" ")
    .slice(0, 2)
    .map((piece) => Array.from(piece)[0] ?? "")
    .join("")
    .toUpperCase();
}

/** The header's vendor count: a number grouped, a text unchanged, else 0. */
export function headerVendorCount(value: unknown): string {
  if (typeof value === "number") return value.toLocaleString();
  if (typeof value === "string") return value;
  return "0";
}

/** The header's market count: shown unchanged; missing, empty or zero as 0. */
export function headerMarketCount(value: unknown): string {
  if ((typeof value === "number" || typeof value === "string") && value) return String(value);
  return "0";
}

// The vendors tab's rows: the vendors of one market or of all markets, the
// status counts, the status filter, the search, the sort and the pages.

import { parsePeriods, toNumber, type Market, type ReportDocument, type Vendor, type VendorFilter } from "../lib/report";
import { collator, listOf, recordOf, textOf } from "../lib/read";

/** A vendor as listed: its received periods read, and the market it was taken from. */
export type VendorRow = Omit<Vendor, "received_periods"> & { received_periods: unknown[]; market_name: string };

export type VendorSort = "score" | "name" | "sales";

export const VENDOR_SORTS: readonly { key: VendorSort; label: string }[] = [
  { key: "score", label: "Trier par score" },
  { key: "name", label: "Trier par nom" },
  { key: "sales", label: "Trier par ventes" },
];

export const PAGE_SIZE = 50;

// A month holds few distinct period texts: read each once. The lists are
// shared between rows and never changed.
const periodTexts = new Map<string, unknown[]>();

function readPeriods(value: unknown): unknown[] {
  if (typeof value !== "string") return parsePeriods(value);
  let periods = periodTexts.get(value);
  if (periods === undefined) {
    if (periodTexts.size >= 1000) periodTexts.clear();
    periods = parsePeriods(value);
    periodTexts.set(value, periods);
  }
  return periods;
}

/**
 * Every vendor of the selected market (the record the store holds), or of
 * every market of the report in document order; none without a market list.
 */
export function vendorRows(report: ReportDocument | null, selectedMarket: Market | null): VendorRow[] {
  if (!report || !Array.isArray(report.markets)) return [];
  const markets = selectedMarket ? [selectedMarket] : report.markets;
  const rows: VendorRow[] = [];
  for (const item of markets) {
    const market = recordOf<Market>(item);
    const marketName = textOf(market.market_name);
    for (const vendor of listOf<Vendor>(market.vendors)) {
      const record = recordOf<Vendor>(vendor);
      rows.push({ ...record, received_periods: readPeriods(record.received_periods), market_name: marketName });
    }
  }
  return rows;
}

// The rows of a report (for the market last chosen) and their sorted orders,
// kept as long as the report itself: coming back to the tab does not copy and
// sort every vendor of a large month again.
const listed = new WeakMap<object, { market: Market | null; rows: VendorRow[] }>();
const orders = new WeakMap<readonly VendorRow[], Map<VendorSort, VendorRow[]>>();

/** `vendorRows`, given back unchanged while the report and the selected market stay the same. */
export function listedRows(report: ReportDocument | null, selectedMarket: Market | null): VendorRow[] {
  if (typeof report !== "object" || report === null) return vendorRows(report, selectedMarket);
  const kept = listed.get(report);
  if (kept && kept.market === selectedMarket) return kept.rows;
  const rows = vendorRows(report, selectedMarket);
  listed.set(report, { market: selectedMarket, rows });
  return rows;
}

/** `sortRows`, given back unchanged for the same rows and sort key. */
export function orderedRows(rows: readonly VendorRow[], sort: VendorSort): VendorRow[] {
  let bySort = orders.get(rows);
  if (bySort === undefined) orders.set(rows, (bySort = new Map()));
  let ordered = bySort.get(sort);
  if (ordered === undefined) bySort.set(sort, (ordered = sortRows(rows, sort)));
  return ordered;
}

export type StatusCounts = Record<VendorFilter, number>;

/** How many rows there are, and how many have each status exactly. */
export function statusCounts(rows: readonly VendorRow[]): StatusCounts {
  const counts: StatusCounts = { all: rows.length, complete: 0, incomplete: 0, no_note: 0 };
  for (const row of rows) {
    if (row.status === "complete" || row.status === "incomplete" || row.status === "no_note") counts[row.status]++;
  }
  return counts;
}

/**
 * The rows of the status filter ("all" keeps every row) whose name or
 * matricule (lower-cased) or contact (as it is) holds the lower-cased search
 * text; the search text is not trimmed.
 */
export function filterRows(rows: readonly VendorRow[], filter: VendorFilter, search: string): VendorRow[] {
  const query = search.toLowerCase();
  if (query === "") return filter === "all" ? rows.slice() : rows.filter((row) => row.status === filter);
  const { lowered, contacts } = searchTextsOf(rows);
  const out: VendorRow[] = [];
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i];
    if (filter !== "all" && row.status !== filter) continue;
    if (lowered[i].includes(query) || contacts[i].includes(query)) out.push(row);
  }
  return out;
}

// Per list of rows, each row's lower-cased name and matricule (one text, a
// line break between them, which a typed search never holds) and its
// contact, made the first time a search reads the list: each typed letter
// then goes through a large month's rows without lower-casing or looking up
// anything again.
const searchTexts = new WeakMap<readonly VendorRow[], { lowered: string[]; contacts: string[] }>();

function searchTextsOf(rows: readonly VendorRow[]) {
  let kept = searchTexts.get(rows);
  if (kept === undefined) {
    kept = {
      lowered: rows.map((row) => `${textOf(row.name).toLowerCase()}\n${textOf(row.matricule).toLowerCase()}`),
      contacts: rows.map((row) => textOf(row.contact)),
    };
    searchTexts.set(rows, kept);
  }
  return kept;
}

const scoresOf = (row: VendorRow) => recordOf<NonNullable<Vendor["scores"]>>(row.scores);

/** A number per row that orders the rows by the sort key, lowest first. */
function sortKeys(rows: readonly VendorRow[], sort: VendorSort): Float64Array {
  const keys = new Float64Array(rows.length);
  if (sort === "name") {
    // Collate each distinct name once, then order the rows by its rank;
    // names the collation finds equal share a rank.
    const names = rows.map((row) => textOf(row.name));
    const rank = new Map<string, number>();
    let current = -1;
    let previous: string | undefined;
    for (const name of [...new Set(names)].sort(collator.compare)) {
      if (previous === undefined || collator.compare(previous, name) !== 0) current++;
      rank.set(name, current);
      previous = name;
    }
    names.forEach((name, i) => (keys[i] = rank.get(name)!));
  } else {
    const field = sort === "sales" ? "total_quantity_sold" : "combined_score";
    rows.forEach((row, i) => (keys[i] = -toNumber(scoresOf(row)[field])));
  }
  return keys;
}

/**
 * The rows in the sort's order, stable; the input is left as it was. Sorting
 * then filtering gives the same rows in the same order as filtering then
 * sorting, so the view sorts all rows once per sort key.
 */
export function sortRows(rows: readonly VendorRow[], sort: VendorSort): VendorRow[] {
  const keys = sortKeys(rows, VENDOR_SORTS.some((option) => option.key === sort) ? sort : "score");
  const order = Array.from(rows, (_, i) => i);
  // Equal keys (and -Infinity against itself, whose difference is NaN) keep the input order.
  order.sort((i, j) => keys[i] - keys[j] || i - j);
  return order.map((i) => rows[i]);
}

export interface Paging {
  /** The page shown, within 1 and the page count. */
  page: number;
  pageCount: number;
  /** First and last shown row numbers, from 1. */
  first: number;
  last: number;
  rows: VendorRow[];
}

/** The rows of page `page` (50 a page); a page beyond the last shows the last. */
export function pageOf(rows: readonly VendorRow[], page: number): Paging {
  const pageCount = Math.ceil(rows.length / PAGE_SIZE);
  const shown = Math.min(Math.max(1, page), Math.max(1, pageCount));
  const start = (shown - 1) * PAGE_SIZE;
  const end = Math.min(shown * PAGE_SIZE, rows.length);
  return { page: shown, pageCount, first: start + 1, last: end, rows: rows.slice(start, end) };
}

import { memo, useMemo, useState, type CSSProperties, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { CircleCheck, CircleMinus, Phone, TriangleAlert, Users, X, type LucideIcon } from "lucide-react";
import {
  PALETTE,
  PERIOD_KEYS,
  VENDOR_STATUSES,
  formatFixed,
  formatPercent,
  formatPlain,
  qualitativeColor,
  toNumber,
  type ColorFamily,
  type VendorFilter,
} from "../lib/report";
import { useFocusKeeper } from "../components/focusKeeper";
import { useAppStore } from "../store/appStore";
import { Medal, NoReport, SearchField, SortSelect } from "./parts";
import { textOf } from "../lib/read";
import {
  VENDOR_SORTS,
  filterRows,
  listedRows,
  orderedRows,
  pageOf,
  statusCounts,
  type VendorRow,
  type VendorSort,
} from "./vendors";

const STATUS_ICON: Record<string, { icon: LucideIcon; color: string }> = {
  complete: { icon: CircleCheck, color: PALETTE.emerald.mid! },
  incomplete: { icon: TriangleAlert, color: PALETTE.orange.mid! },
  no_note: { icon: CircleMinus, color: PALETTE.gray.mid! },
};

/** The status icon: "complete" and "incomplete" their own, anything else the no-note one. */
function StatusIcon({ status, className = "h-5 w-5", color }: { status: unknown; className?: string; color?: string }) {
  const shown = status === "complete" || status === "incomplete" ? STATUS_ICON[status] : STATUS_ICON.no_note;
  return <shown.icon className={className} style={{ color: color ?? shown.color }} />;
}

const FILTER_BUTTONS: readonly { value: VendorFilter; label: string; active: string }[] = [
  { value: "all", label: "Tous", active: "#2563eb" },
  ...VENDOR_STATUSES.map((status, i) => ({
    value: status.value,
    label: status.filterLabel,
    active: ["#059669", "#ea580c", "#4b5563"][i],
  })),
];

const CHIP_COLORS: Record<string, ColorFamily> = { complete: "emerald", incomplete: "orange", no_note: "gray" };

function Chip({ color, label, onRemove }: { color: ColorFamily; label: string; onRemove: () => void }) {
  return (
    <span
      className="inline-flex items-center gap-1 rounded-full py-1 pl-3 pr-1.5 text-sm font-medium"
      style={{ backgroundColor: PALETTE[color].pale, color: PALETTE[color].dark }}
    >
      {label}
      <button type="button" onClick={onRemove} aria-label="Retirer" className="rounded-full p-0.5 hover:bg-black/10">
        <X className="h-3.5 w-3.5" />
      </button>
    </span>
  );
}

function Rank({ rank }: { rank: number }) {
  if (rank === 1 || rank === 2 || rank === 3) {
    return (
      <span className="inline-flex">
        <Medal position={rank} size={28} />
      </span>
    );
  }
  if (rank > 3) return <span className="text-sm text-gray-500">#{formatPlain(rank)}</span>;
  return <span className="text-gray-300">-</span>;
}

/** What a row shows of its vendor, read once per vendor record. */
interface RowValues {
  name: string;
  matricule: string;
  contact: string;
  market: string;
  status: string;
  received: string; // per period key, "1" when received, else "0"
  qualitative: number;
  sales: string;
  score: string;
  rank: number;
}

const rowValues = new WeakMap<VendorRow, RowValues>();

function valuesOf(row: VendorRow): RowValues {
  let values = rowValues.get(row);
  if (values === undefined) {
    const scores = row.scores && typeof row.scores === "object" ? row.scores : {};
    values = {
      name: textOf(row.name),
      matricule: textOf(row.matricule),
      contact: textOf(row.contact),
      market: row.market_name,
      status: textOf(row.status),
      received: PERIOD_KEYS.map((key) => (row.received_periods.includes(key) ? "1" : "0")).join(""),
      qualitative: toNumber(scores.qualitative_percentage),
      sales: formatPlain(scores.total_quantity_sold),
      score: formatFixed(scores.combined_score),
      rank: toNumber(row.rankings && typeof row.rankings === "object" ? row.rankings.combined : undefined),
    };
    rowValues.set(row, values);
  }
  return values;
}

const NameCell = memo(function NameCell({ name, matricule, contact }: { name: string; matricule: string; contact: string }) {
  return (
    <td className="px-4 py-3">
      <p className="font-medium text-gray-900">{name || "N/A"}</p>
      <p className="flex items-center gap-2 text-xs text-gray-500">
        <span className="font-mono">{matricule || "-"}</span>
        {contact && (
          <span className="flex items-center gap-1">
            <Phone className="h-3 w-3" />
            {contact}
          </span>
        )}
      </p>
    </td>
  );
});

/** What the status icon says, for those who hear the table. */
function statusText(status: string): string {
  return status === "complete" ? "Complet" : status === "incomplete" ? "Incomplet" : "Sans note";
}

const StatusCell = memo(function StatusCell({ status }: { status: string }) {
  return (
    <td className="px-4 py-3">
      <span className="flex justify-center" data-status={status || undefined}>
        <StatusIcon status={status} />
        <span className="sr-only">{statusText(status)}</span>
      </span>
    </td>
  );
});

const PeriodsCell = memo(function PeriodsCell({ received: flags }: { received: string }) {
  return (
    <td className="px-4 py-3">
      <span className="flex justify-center gap-1">
        {PERIOD_KEYS.map((key, i) => {
          const received = flags[i] === "1";
          return (
            <span
              key={key}
              title={`Période ${key}`}
              data-received={received}
              className="flex h-6 w-6 items-center justify-center rounded text-xs font-semibold"
              style={
                received
                  ? { backgroundColor: PALETTE.emerald.pale, color: PALETTE.emerald.dark }
                  : { backgroundColor: PALETTE.gray.pale, color: PALETTE.gray.mid }
              }
            >
              <span aria-hidden="true">{i + 1}</span>
              <span className="sr-only">{`Période ${key} : ${received ? "reçue" : "non reçue"}`}</span>
            </span>
          );
        })}
      </span>
    </td>
  );
});

const RankCell = memo(function RankCell({ rank }: { rank: number }) {
  return (
    <td className="px-4 py-3 text-center">
      <Rank rank={rank} />
    </td>
  );
});

// A row keeps its place on the page (keyed by it, as the table's columns
// are laid out from its rows) and is drawn again only when what it shows
// changes; within it, only the cells whose values changed are.
const Row = memo(function Row(values: RowValues) {
  const { name, matricule, contact, market, status, received, qualitative, sales, score, rank } = values;
  return (
    <tr className="border-t border-gray-100 hover:bg-gray-50">
      <NameCell name={name} matricule={matricule} contact={contact} />
      <td className="px-4 py-3 text-sm text-gray-700">{market}</td>
      <StatusCell status={status} />
      <PeriodsCell received={received} />
      <td className="px-4 py-3 text-right text-sm font-medium" style={{ color: PALETTE[qualitativeColor(qualitative)].deep }}>
        {formatPercent(qualitative)}
      </td>
      <td className="px-4 py-3 text-right text-sm" style={{ color: PALETTE.purple.deep }}>
        {sales}
      </td>
      <td className="px-4 py-3 text-right text-sm font-bold text-gray-900">{score}</td>
      <RankCell rank={rank} />
    </tr>
  );
});

/** The page's rows, drawn again only when they change. */
const Rows = memo(function Rows({ rows }: { rows: readonly VendorRow[] }) {
  return (
    <tbody>
      {rows.map((row, i) => (
        <Row key={i} {...valuesOf(row)} />
      ))}
    </tbody>
  );
});

function PageButton({ disabled, onClick, children }: { disabled: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className="rounded-lg border border-gray-200 bg-white px-3 py-1.5 text-sm text-gray-700 hover:bg-gray-100 disabled:cursor-not-allowed disabled:opacity-50"
    >
      {children}
    </button>
  );
}

const HEADERS: readonly { label: string; align: string }[] = [
  { label: "Vendeur", align: "text-left" },
  { label: "Marché", align: "text-left" },
  { label: "Statut", align: "text-center" },
  { label: "Périodes", align: "text-center" },
  { label: "Quali %", align: "text-right" },
  { label: "Ventes", align: "text-right" },
  { label: "Score", align: "text-right" },
  { label: "Rang", align: "text-center" },
];

export function VendorsView() {
  const { currentReport, selectedMarket, vendorFilter, searchQuery } = useAppStore(
    useShallow((s) => ({
      currentReport: s.currentReport,
      selectedMarket: s.selectedMarket,
      vendorFilter: s.vendorFilter,
      searchQuery: s.searchQuery,
    })),
  );
  const setSelectedMarket = useAppStore((s) => s.setSelectedMarket);
  const setVendorFilter = useAppStore((s) => s.setVendorFilter);
  const setSearchQuery = useAppStore((s) => s.setSearchQuery);
  const [sort, setSort] = useState<VendorSort>("score");
  const [page, setPage] = useState(1);
  // A paging button disabled by its own press (the first or the last page
  // reached) hands the focus to its nearest neighbour that stays enabled.
  const pagerKeeper = useFocusKeeper();

  const all = useMemo(() => listedRows(currentReport, selectedMarket), [currentReport, selectedMarket]);
  const counts = useMemo(() => statusCounts(all), [all]);
  const ordered = useMemo(() => orderedRows(all, sort), [all, sort]);
  const shown = useMemo(() => filterRows(ordered, vendorFilter, searchQuery), [ordered, vendorFilter, searchQuery]);
  const paging = useMemo(() => pageOf(shown, page), [shown, page]);

  if (!currentReport) return <NoReport view="VendorsView" icon={Users} line="Aucun rapport chargé" />;

  const filtersActive = selectedMarket !== null || vendorFilter !== "all" || searchQuery !== "";
  const statusChip = VENDOR_STATUSES.find((status) => status.value === vendorFilter);
  const clearAll = () => {
    setSelectedMarket(null);
    setVendorFilter("all");
    setSearchQuery("");
    setPage(1);
  };

  return (
    <div data-view="VendorsView" className="space-y-4">
      <div className="flex flex-col gap-3 lg:flex-row lg:items-center lg:justify-between">
        <div>
          <h2 className="text-2xl font-bold text-gray-900">Vendeurs</h2>
          <p className="text-gray-500">{`${shown.length} vendeurs affichés`}</p>
        </div>
        {filtersActive && (
          <div className="flex flex-wrap items-center gap-2" data-testid="active-filters">
            {selectedMarket !== null && (
              <Chip
                color="blue"
                label={`📍 ${textOf(selectedMarket?.market_name)}`}
                onRemove={() => setSelectedMarket(null)}
              />
            )}
            {statusChip && (
              <Chip color={CHIP_COLORS[statusChip.value]} label={statusChip.chip} onRemove={() => setVendorFilter("all")} />
            )}
            {searchQuery !== "" && <Chip color="purple" label={`🔍 "${searchQuery}"`} onRemove={() => setSearchQuery("")} />}
            <button type="button" onClick={clearAll} className="text-sm text-gray-500 underline hover:text-gray-700">
              Effacer tout
            </button>
          </div>
        )}
      </div>

      <div className="flex flex-wrap gap-2">
        {FILTER_BUTTONS.map((button) => {
          const active = vendorFilter === button.value;
          return (
            <button
              key={button.value}
              type="button"
              aria-pressed={active}
              onClick={() => {
                setVendorFilter(button.value);
                setPage(1);
              }}
              className={`flex items-center gap-2 rounded-lg border px-4 py-2 text-sm font-medium transition ${
                active ? "text-white shadow-raised" : "border-gray-200 bg-white text-gray-700 hover:[border-color:var(--accent)]"
              }`}
              style={
                active
                  ? { backgroundColor: button.active, borderColor: button.active }
                  : ({ "--accent": button.active } as CSSProperties)
              }
            >
              {button.value !== "all" && (
                <StatusIcon status={button.value} className="h-4 w-4" color={active ? "#ffffff" : undefined} />
              )}
              {`${button.label} (${counts[button.value]})`}
            </button>
          );
        })}
      </div>

      <div className="flex flex-wrap items-center gap-3 rounded-2xl border border-gray-100 bg-white p-4 shadow-sm">
        <SearchField
          value={searchQuery}
          onChange={(text) => {
            setSearchQuery(text);
            setPage(1);
          }}
          placeholder="Rechercher par nom, matricule ou contact..."
          className="min-w-[250px] flex-1"
        />
        <SortSelect value={sort} options={VENDOR_SORTS} onChange={setSort} label="Trier les vendeurs" />
      </div>

      <div className="overflow-hidden rounded-2xl border border-gray-100 bg-white shadow-sm">
        {/* Where the window is narrow the table scrolls sideways: the keys scroll it once it has the focus. */}
        <div tabIndex={0} role="region" aria-label="Liste des vendeurs" className="overflow-x-auto rounded-t-2xl focus-ring-inset">
          <table className="w-full whitespace-nowrap">
            <thead className="bg-gray-50">
              <tr>
                {HEADERS.map((header) => (
                  <th
                    key={header.label}
                    className={`px-4 py-3 text-xs font-semibold uppercase tracking-wider text-gray-500 ${header.align}`}
                  >
                    {header.label}
                  </th>
                ))}
              </tr>
            </thead>
            <Rows rows={paging.rows} />
          </table>
        </div>

        {paging.pageCount > 1 && (
          <div className="flex flex-wrap items-center justify-between gap-3 border-t border-gray-100 bg-gray-50 px-4 py-3">
            <span className="text-sm text-gray-600">{`${paging.first} - ${paging.last} sur ${shown.length}`}</span>
            <div ref={pagerKeeper} className="flex items-center gap-2">
              <PageButton disabled={paging.page === 1} onClick={() => setPage(1)}>
                ««
              </PageButton>
              <PageButton disabled={paging.page === 1} onClick={() => setPage(paging.page - 1)}>
                Précédent
              </PageButton>
              <span className="px-2 text-sm text-gray-700">{`Page ${paging.page} / ${paging.pageCount}`}</span>
              <PageButton disabled={paging.page === paging.pageCount} onClick={() => setPage(paging.page + 1)}>
                Suivant
              </PageButton>
              <PageButton disabled={paging.page === paging.pageCount} onClick={() => setPage(paging.pageCount)}>
                »»
              </PageButton>
            </div>
          </div>
        )}

        {shown.length === 0 && (
          <div className="flex flex-col items-center justify-center py-12 text-center text-gray-400">
            <Users className="mb-3 h-12 w-12" />
            <p className="font-medium">Aucun vendeur trouvé</p>
            <p className="text-sm">Essayez de modifier vos filtres</p>
            {filtersActive && (
              <button
                type="button"
                onClick={clearAll}
                className="mt-4 rounded-lg bg-[#2563eb] px-4 py-2 text-sm font-medium text-white hover:bg-[#1d4ed8]"
              >
                Réinitialiser les filtres
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

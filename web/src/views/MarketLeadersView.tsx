import { useState } from "react";
import { ChevronDown, ChevronUp, Mail, UserCheck } from "lucide-react";
import {
  PALETTE,
  formatPlain,
  initialsOf,
  toNumber,
  type LeaderMarket,
  type MarketLeader,
  type ReportDocument,
} from "../lib/report";
import { useAppStore } from "../store/appStore";
import { LEADER_SORTS, listLeaders, periodBoxes, reportMarketOf, totalOf, type LeaderSort } from "./leaders";
import { EmptyList, ListHeader, NoReport, RateBadge, SearchField, SortSelect } from "./parts";
import { listOf, recordOf, statisticsOf, textOf } from "../lib/read";

/** No card open: distinct from every `id`, a missing one included. */
const NONE = Symbol("none");

function Count({ value, label, color }: { value: unknown; label: string; color?: string }) {
  return (
    <div className="text-center">
      <p className={`font-bold ${color ? "text-lg" : "text-xl"}`} style={{ color: color ?? PALETTE.gray.dark }}>
        {formatPlain(value)}
      </p>
      <p className="text-xs text-gray-500">{label}</p>
    </div>
  );
}

function LeaderMarketCard({ report, market }: { report: ReportDocument; market: LeaderMarket }) {
  const navigateToMarketVendors = useAppStore((s) => s.navigateToMarketVendors);
  const stats = statisticsOf(market);
  return (
    <button
      type="button"
      onClick={() => {
        const found = reportMarketOf(report, market);
        if (found) navigateToMarketVendors(found);
      }}
      className="flex flex-col rounded-xl border border-gray-200 bg-white p-4 text-left transition hover:border-[#3b82f6]"
    >
      <div className="mb-3 flex items-start justify-between gap-2">
        <div className="min-w-0">
          <p className="break-words font-medium text-gray-900">{textOf(recordOf<LeaderMarket>(market).market_name)}</p>
          <p className="text-sm text-gray-500">{formatPlain(stats.managed_vendors_count)} vendeurs</p>
        </div>
        <RateBadge rate={toNumber(stats.completion_rate)} />
      </div>
      <div className="mb-3 grid grid-cols-3 gap-2">
        {periodBoxes(market).map((box) => {
          const shades = PALETTE[box.color];
          return (
            <div
              key={box.key}
              data-period={box.key}
              data-color={box.color}
              className="min-w-0 rounded-lg px-1 py-2 text-center"
              style={{ backgroundColor: shades.pale, color: box.color === "gray" ? PALETTE.gray.deep : shades.dark }}
            >
              {/* Large counts stay inside the box: smaller below 1280 pixels, and
                  free to go on a second line after the slash. */}
              <p className="text-xs font-bold xl:text-sm">
                {`${formatPlain(box.noted)}/`}
                <wbr />
                {formatPlain(box.expected)}
              </p>
              <p className="text-[10px] opacity-75">{box.key}</p>
            </div>
          );
        })}
      </div>
      <p className="flex gap-3 text-xs">
        <span style={{ color: PALETTE.emerald.deep }}>{`✓ ${formatPlain(stats.complete_vendors_count)} complets`}</span>
        <span style={{ color: PALETTE.orange.mid }}>{`⚠ ${formatPlain(stats.incomplete_vendors_count)} incomplets`}</span>
      </p>
    </button>
  );
}

function LeaderCard({
  report,
  leader,
  open,
  onToggle,
}: {
  report: ReportDocument;
  leader: MarketLeader;
  open: boolean;
  onToggle: () => void;
}) {
  const record = recordOf<MarketLeader>(leader);
  const name = textOf(record.name);
  const email = textOf(record.email);
  const total = totalOf(leader);
  const markets = listOf<LeaderMarket>(record.markets);
  return (
    <div className="overflow-hidden rounded-2xl border border-gray-100 bg-white shadow-sm">
      <button
        type="button"
        aria-expanded={open}
        onClick={onToggle}
        // The card clips what overflows it: the focus ring is drawn inside.
        className={`flex w-full flex-wrap items-center justify-between gap-4 p-5 text-left hover:bg-gray-50 focus-ring-inset ${
          open ? "rounded-t-2xl" : "rounded-2xl"
        }`}
      >
        <div className="flex min-w-0 items-center gap-4">
          <span
            className="flex h-12 w-12 shrink-0 items-center justify-center rounded-full font-bold text-white"
            style={{ background: "linear-gradient(to bottom right, #334155, #1e293b)" }}
          >
            {initialsOf(name)}
          </span>
          <div className="min-w-0">
            <p dir="auto" className="truncate text-left font-semibold text-gray-900">{name}</p>
            {email && (
              <p className="flex items-center gap-1 truncate text-sm text-gray-500">
                <Mail className="h-3.5 w-3.5 shrink-0" /> {email}
              </p>
            )}
          </div>
        </div>
        <div className="flex items-center gap-6">
          <Count value={total.managed_vendors_count} label="Vendeurs" />
          <Count value={total.complete_vendors_count} label="Complets" color={PALETTE.emerald.deep} />
          <Count value={total.incomplete_vendors_count} label="Incomplets" color={PALETTE.orange.deep} />
          <RateBadge rate={toNumber(total.completion_rate)} />
          {open ? <ChevronUp className="h-5 w-5 text-gray-400" /> : <ChevronDown className="h-5 w-5 text-gray-400" />}
        </div>
      </button>
      {open && (
        <div className="border-t border-gray-100 bg-gray-50 p-5">
          <h3 className="mb-3 text-sm font-semibold text-gray-700">{`Marchés gérés (${markets.length})`}</h3>
          <div className="grid grid-cols-1 gap-3 md:grid-cols-2 lg:grid-cols-3">
            {markets.map((market, i) => (
              <LeaderMarketCard key={i} report={report} market={market} />
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

export function MarketLeadersView() {
  const currentReport = useAppStore((s) => s.currentReport);
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<LeaderSort>("completion");
  const [openId, setOpenId] = useState<unknown>(NONE);
  if (!currentReport) return <NoReport view="MarketLeadersView" icon={UserCheck} line="Aucun rapport chargé" />;

  const leaders = listLeaders(currentReport, search, sort);
  return (
    <div data-view="MarketLeadersView" className="space-y-6">
      <ListHeader title="Chefs de Marché" count={`${leaders.length} responsables`}>
        <SearchField value={search} onChange={setSearch} placeholder="Rechercher..." className="w-64" />
        <SortSelect value={sort} options={LEADER_SORTS} onChange={setSort} label="Trier les chefs de marché" />
      </ListHeader>
      {leaders.length > 0 ? (
        <div className="space-y-4">
          {leaders.map((leader, i) => {
            const id = recordOf<MarketLeader>(leader).id;
            const open = openId === id;
            return (
              <LeaderCard
                key={i}
                report={currentReport}
                leader={leader}
                open={open}
                onToggle={() => setOpenId(open ? NONE : id)}
              />
            );
          })}
        </div>
      ) : (
        <EmptyList icon={UserCheck} text="Aucun chef de marché trouvé" />
      )}
    </div>
  );
}

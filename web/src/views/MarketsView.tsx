import { useState } from "react";
import { ChevronRight, Store, TrendingUp } from "lucide-react";
import { PALETTE, formatFixed, formatPlain, rateColor, toNumber, type Market } from "../lib/report";
import { useAppStore } from "../store/appStore";
import { MARKET_SORTS, listMarkets, type MarketSort } from "./markets";
import { EmptyList, ListHeader, NoReport, ProgressBar, RateBadge, SearchField, SortSelect } from "./parts";
import { recordOf, statisticsOf, textOf } from "./read";

function Tile({ value, label, family }: { value: unknown; label: string; family: "emerald" | "orange" | "purple" }) {
  return (
    <div className="min-w-0 rounded-lg px-0.5 py-2 text-center" style={{ backgroundColor: PALETTE[family].pale }}>
      <p className="font-bold" style={{ color: PALETTE[family].deep }}>
        {formatPlain(value)}
      </p>
      <p className="truncate text-[10px] text-gray-600 xl:text-xs">{label}</p>
    </div>
  );
}

function MarketCard({ market }: { market: Market }) {
  const { navigateToMarketVendors } = useAppStore();
  const stats = statisticsOf(market);
  const rate = toNumber(stats.completion_rate);
  return (
    <button
      type="button"
      onClick={() => navigateToMarketVendors(recordOf<Market>(market) as Market)}
      className="flex flex-col rounded-2xl border border-gray-200 bg-white p-4 text-left transition hover:border-[#3b82f6] hover:shadow-lg xl:p-5"
    >
      <div className="mb-4 flex items-start justify-between gap-2">
        <div className="min-w-0">
          <p className="break-words font-semibold text-gray-900">{textOf(recordOf<Market>(market).market_name)}</p>
          <p className="text-sm text-gray-500">{formatPlain(stats.managed_vendors_count)} vendeurs</p>
        </div>
        <RateBadge rate={rate} />
      </div>
      <div className="mb-4 grid grid-cols-3 gap-1.5 xl:gap-2">
        <Tile value={stats.complete_vendors_count} label="Complets" family="emerald" />
        <Tile value={stats.incomplete_vendors_count} label="Incomplets" family="orange" />
        <Tile value={stats.total_quantity_sold} label="Ventes" family="purple" />
      </div>
      <div className="mb-3 flex items-center gap-1 text-sm text-gray-500">
        <TrendingUp className="h-4 w-4" />
        <span>Score moy: {formatFixed(stats.avg_combined_score)}</span>
        <ChevronRight className="ml-auto h-4 w-4" />
      </div>
      <ProgressBar percent={rate} color={PALETTE[rateColor(rate)].mid!} height={6} />
    </button>
  );
}

export function MarketsView() {
  const { currentReport } = useAppStore();
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<MarketSort>("completion");
  if (!currentReport) return <NoReport view="MarketsView" icon={Store} line="Aucun rapport chargé" />;

  const markets = listMarkets(currentReport, search, sort);
  return (
    <div data-view="MarketsView" className="space-y-6">
      <ListHeader title="Marchés" count={`${markets.length} marchés`}>
        <SearchField value={search} onChange={setSearch} placeholder="Rechercher..." className="w-64" />
        <SortSelect value={sort} options={MARKET_SORTS} onChange={setSort} />
      </ListHeader>
      {markets.length > 0 ? (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
          {markets.map((market, i) => (
            <MarketCard key={i} market={market} />
          ))}
        </div>
      ) : (
        <EmptyList icon={Store} text="Aucun marché trouvé" />
      )}
    </div>
  );
}

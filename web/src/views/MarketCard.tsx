import { memo } from "react";
import { ChevronRight, TrendingUp } from "lucide-react";
import { recordOf, statisticsOf, textOf } from "../lib/read";
import { PALETTE, formatFixed, formatPlain, rateColor, toNumber, type Market } from "../lib/report";
import { useAppStore } from "../store/appStore";
import { ProgressBar, RateBadge } from "./parts";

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

/**
 * A market's card, which opens the market's vendors: its name, rate, vendor
 * count and completion bar. The markets tab shows it whole (status tiles,
 * average score); the dashboard's top markets show it `compact`, with the
 * complete and incomplete counts on one line. Drawn again only for another
 * market record: a list that moves or keeps a card leaves it as it is.
 */
export const MarketCard = memo(function MarketCard({ market, compact = false }: { market: Market; compact?: boolean }) {
  const navigateToMarketVendors = useAppStore((s) => s.navigateToMarketVendors);
  const record = recordOf<Market>(market);
  const stats = statisticsOf(market);
  const rate = toNumber(stats.completion_rate);
  const name = textOf(record.market_name);
  const vendors = <p className="text-sm text-gray-500">{formatPlain(stats.managed_vendors_count)} vendeurs</p>;
  return (
    <button
      type="button"
      onClick={() => navigateToMarketVendors(record as Market)}
      className={`flex flex-col border border-gray-200 p-4 text-left transition hover:border-[#3b82f6] ${
        compact ? "rounded-xl hover:shadow-raised" : "skip-offscreen rounded-2xl bg-white hover:shadow-lg xl:p-5"
      }`}
    >
      {compact ? (
        <>
          <div className="mb-2 flex items-center justify-between gap-2">
            <span dir="auto" className="min-w-0 truncate text-left font-semibold text-gray-900">{name}</span>
            <RateBadge rate={rate} />
          </div>
          {vendors}
          <p className="mb-2 mt-1 flex gap-3 text-sm">
            <span style={{ color: PALETTE.emerald.deep }}>✓ {formatPlain(stats.complete_vendors_count)}</span>
            <span style={{ color: PALETTE.orange.mid }}>⚠ {formatPlain(stats.incomplete_vendors_count)}</span>
          </p>
        </>
      ) : (
        <>
          <div className="mb-4 flex items-start justify-between gap-2">
            <div className="min-w-0">
              <p className="break-words font-semibold text-gray-900">{name}</p>
              {vendors}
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
        </>
      )}
      <ProgressBar percent={rate} color={PALETTE[rateColor(rate)].mid!} height={6} />
    </button>
  );
});
